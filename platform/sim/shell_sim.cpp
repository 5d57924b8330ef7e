// Simulated-board backend of the shell commands (see shell_sim.h).
#include "platform/sim/shell_sim.h"

#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/sim/board_log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare environ; Spawn copies its entries to build the child's
// environment.
extern char **environ;

namespace plat {
namespace sim {
namespace {

// A wait status, not a bare exit code: the code sits in bits 8 to 15, so this is 32512 and
// WEXITSTATUS gives back 127.
constexpr int kNotFound = 127 << 8;
// Packs an exit code the way waitpid reports it, so that in-process utilities and real programs
// return the same form: Exit(1) is 256. The mask keeps one byte, as the kernel does, so 256
// becomes 0.
constexpr int Exit(int code) {
  return (code & 0xFF) << 8;
}

// One program started in the background. The list is copied along with the rest of memory by fork,
// which is why an entry carries its owner.
struct Tracked {
  pid_t pid;
  pid_t owner; // the process that started it (a forked child must not stop it)
  std::string name;
};

// Not recursive: functions ending in "Locked" expect the caller to hold it, and utilities and
// handlers have to run without it, because Killall for one takes it itself.
std::mutex gLock; // guards everything below
std::vector<std::string> gCommands;
std::map<std::string, Utility> gUtilities;
std::vector<CommandHandler> gHandlers;
std::vector<Tracked> gTracked;
bool gBuiltinsAdded = false;
bool gAtExitAdded = false;

// ---- Parsing ---------------------------------------------------------------

struct Redirect {
  int fd;           // 1 or 2
  std::string path; // board path; "&1" duplicates stdout
  bool append;
};

struct Parsed {
  // words, patterns and wild run in parallel, one entry per word at the same index. RunArgv fills
  // words alone, so a Parsed built there must not go to ExpandWildcards, which indexes all three.
  std::vector<std::string> words;
  // Per word: the word as a file-name pattern (quoted or escaped "*?[\\"
  // written with a backslash before them) and whether it holds a wildcard
  // that was neither quoted nor escaped (only those are expanded).
  std::vector<std::string> patterns;
  std::vector<bool> wild;
  std::vector<Redirect> redirects;
  bool background = false;
  std::string error; // non-empty: refused
};

// Scans the text once, one character at a time, building the current word and its pattern side by
// side; finishWord files them as an argument or as a redirection target. The first error ends the
// scan, and the caller then runs nothing.
Parsed Parse(std::string_view text) {
  Parsed p;
  std::string word;
  std::string pattern;
  bool wild = false;
  // Kept apart from word.empty() so that a quoted empty string ('' or "") still yields an
  // argument.
  bool inWord = false;
  bool pendingRedirect = false;
  Redirect redirect{};
  bool sawAmp = false;
  // A character taken literally (quoted or escaped).
  auto literal = [&](char c) {
    word += c;
    // The backslash goes into the pattern only: a quoted * gives the word "*" and the pattern
    // "\*", which fnmatch matches as a plain star.
    if (c == '*' || c == '?' || c == '[' || c == '\\') pattern += '\\';
    pattern += c;
  };
  auto finishWord = [&] {
    if (!inWord) return;
    // A word that ends after "&" was seen means the "&" was not last, as in "a & b".
    if (sawAmp) p.error = "\"&\" before the end";
    if (pendingRedirect) {
      // The target takes the plain word and is not added to words, so a wildcard in it is never
      // expanded: "> *.log" names a file called "*.log".
      redirect.path = word;
      p.redirects.push_back(redirect);
      pendingRedirect = false;
    } else {
      p.words.push_back(word);
      p.patterns.push_back(pattern);
      p.wild.push_back(wild);
    }
    word.clear();
    pattern.clear();
    wild = false;
    inWord = false;
  };
  for (size_t i = 0; i < text.size() && p.error.empty(); ++i) {
    char c = text[i];
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
      finishWord();
      break;
    case '\\':
      if (i + 1 < text.size()) literal(text[++i]);
      inWord = true;
      break;
    case '\'': {
      // Nothing is special inside single quotes, not even a backslash, so the next quote ends the
      // group.
      size_t j = text.find('\'', i + 1);
      if (j == std::string_view::npos) {
        p.error = "unterminated quote";
        break;
      }
      for (char q : text.substr(i + 1, j - i - 1)) literal(q);
      inWord = true;
      // Continues at the closing quote without ending the word, so a'b'c comes out as the single
      // word abc.
      i = j;
      break;
    }
    case '"': {
      size_t j = i + 1;
      for (; j < text.size() && text[j] != '"'; ++j) {
        // A shell expands these even inside double quotes, so the text is refused rather than run
        // with a literal "$". An escaped one passes, since the next line steps over the backslash
        // and takes the following character unchecked.
        if (text[j] == '$' || text[j] == '`') p.error = "expansion";
        if (text[j] == '\\' && j + 1 < text.size()) ++j;
        literal(text[j]);
      }
      if (j >= text.size()) p.error = "unterminated quote";
      inWord = true;
      i = j;
      break;
    }
    case '>': {
      int fd = 1;
      // A lone 1 or 2 touching the ">" is the descriptor: "echo 2>f" redirects stderr, while in
      // "echo 2 >f" the blank has already filed 2 as an argument.
      if (inWord && (word == "1" || word == "2")) {
        fd = word[0] - '0';
        word.clear();
        pattern.clear();
        // Drops the digit, so that the finishWord below does not file it as an argument.
        inWord = false;
      }
      finishWord();
      if (pendingRedirect) {
        p.error = "redirection without a file";
        break;
      }
      redirect = Redirect{fd, {}, false};
      if (i + 1 < text.size() && text[i + 1] == '>') {
        redirect.append = true;
        ++i;
      }
      // Takes "&1" here, before the loop reaches the "&" and reads it as the background mark. For
      // "2>&1" this stores fd 2 with path "&1" and skips both characters.
      if (i + 2 < text.size() + 0 && text[i + 1] == '&' && text[i + 2] == '1') {
        redirect.path = "&1";
        p.redirects.push_back(redirect);
        i += 2;
      } else {
        // The next finished word becomes the file name, so blanks between ">" and the name are
        // fine.
        pendingRedirect = true;
      }
      break;
    }
    case '&':
      // Must come before sawAmp is set: otherwise the word that touches the "&", as in "prog&",
      // would be refused as standing after it.
      finishWord();
      if (i + 1 < text.size() && text[i + 1] == '&') {
        p.error = "\"&&\"";
        break;
      }
      sawAmp = true;
      p.background = true;
      break;
    case '|':
    case ';':
    case '<':
    case '`':
    case '$':
    case '(':
    case ')':
      p.error = std::string("\"") + c + "\"";
      break;
    case '*':
    case '?':
    case '[':
      word += c;
      pattern += c;
      // Marks the whole word for expansion; the pattern still tells which of its characters were
      // quoted.
      wild = true;
      inWord = true;
      break;
    default:
      word += c;
      pattern += c;
      inWord = true;
    }
  }
  // The last word usually has no blank after it, so it is filed here, before the checks that
  // depend on it.
  finishWord();
  if (p.error.empty() && pendingRedirect) p.error = "redirection without a file";
  // Also refuses a text made of redirections alone. System relies on this when it reads words[0].
  if (p.error.empty() && p.words.empty()) p.error = "no command";
  return p;
}

// ---- Helpers ---------------------------------------------------------------

std::string BaseName(std::string_view path) {
  size_t s = path.rfind('/');
  return std::string(s == std::string_view::npos ? path : path.substr(s + 1));
}

// The regular-file test matters because folders normally carry the execute bit too and would pass
// access.
bool IsExecutableFile(const std::string &host) {
  struct stat st {};
  return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(host.c_str(), X_OK) == 0;
}

// Creates each folder that is followed by a "/" in host, starting below the root, so host has to
// begin with Root(). With root "/r", "/r/a/b" makes only "/r/a", and "/r/a/b/" makes "/r/a/b" as
// well. Results of mkdir are ignored, as the folders may exist already.
void MakeParents(const std::string &host) {
  std::string root = Root();
  for (size_t i = root.size() + 1; i < host.size(); ++i)
    if (host[i] == '/') mkdir(host.substr(0, i).c_str(), 0755);
}

bool UnderKernelTree(std::string_view boardPath) {
  // The trailing slash is part of the comparison, so "/proc" itself or "/system/x" does not count.
  return boardPath.substr(0, 6) == "/proc/" || boardPath.substr(0, 5) == "/sys/";
}

// Host path of a redirection target; board "/dev/null" is the host's.
std::string RedirectTarget(const std::string &boardPath) {
  if (boardPath == "/dev/null") return "/dev/null";
  std::string host = Path(boardPath);
  // The kernel's trees exist on a camera; on the board their folders are
  // made as they are written to.
  if (!host.empty() && UnderKernelTree(boardPath)) MakeParents(host);
  return host;
}

void LogCommand(const std::string &text) {
  AppendBoardLog("commands.log", EscapeCommand(text) + "\n");
}

// ---- Built-in utilities ----------------------------------------------------

int Echo(const std::vector<std::string> &argv, std::string *out) {
  size_t i = 1;
  bool newline = true;
  if (i < argv.size() && argv[i] == "-n") {
    newline = false;
    ++i;
  }
  // A blank goes before every argument but the first: "echo -n a b" writes "a b" without a
  // newline. Only a leading "-n" is an option; a later one is printed.
  for (size_t first = i; i < argv.size(); ++i) {
    if (i > first) *out += ' ';
    *out += argv[i];
  }
  if (newline) *out += '\n';
  return 0;
}

int Sync(const std::vector<std::string> &, std::string *) {
  // syncfs flushes just the filesystem that holds the root, where sync would flush all those of
  // the host.
  int fd = open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
  return 0;
}

int RemoveOne(const char *path, const struct stat *, int type, struct FTW *) {
  // nftw reports a folder as FTW_DP after its contents, when it is empty and rmdir can work. A
  // non-zero return stops the walk, so the first failure leaves the rest in place.
  return type == FTW_DP ? rmdir(path) : unlink(path);
}

// Host path of the folder that holds the last component of a board path
// (the component itself is not resolved, so a link there is the link).
// "" when the folder cannot be mapped or is a link (a terminal placed by the
// board model is no folder).
std::string HostFolder(std::string_view boardFolder) {
  std::string host = Path(boardFolder.empty() ? std::string_view(".") : boardFolder);
  struct stat st {};
  // A folder that does not exist is still returned; the caller's own lstat or opendir then fails
  // on it.
  if (host.empty() || (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) return {};
  return host;
}

int Rm(const std::vector<std::string> &argv, std::string *) {
  bool force = false, recursive = false;
  size_t i = 1;
  // Accepts grouped letters such as "-rf" and stops at the first operand; a lone "-" counts as an
  // operand.
  for (; i < argv.size() && argv[i].size() > 1 && argv[i][0] == '-'; ++i) {
    for (char c : argv[i].substr(1)) {
      if (c == 'f')
        force = true;
      else if (c == 'r' || c == 'R')
        recursive = true;
      else {
        std::printf("rm: invalid option -- '%c'\n", c);
        return 1;
      }
    }
  }
  int rc = 0;
  for (; i < argv.size(); ++i) {
    const std::string &arg = argv[i];
    // The operand names the entry itself: its folder is resolved, its last
    // component is not (a link is removed, not what it points to).
    std::string_view name(arg);
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    // "/tmp/x/" has lost its trailing slash by now and splits into folder "/tmp" and base "x"; "x"
    // alone has an empty folder, which HostFolder takes as ".".
    size_t slash = name.rfind('/');
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    std::string_view folder = slash == std::string_view::npos ? std::string_view()
                              : slash == 0                    ? std::string_view("/")
                                                              : name.substr(0, slash);
    // "/" ends up here too, as its base is empty. "-f" does not silence this refusal.
    if (base.empty() || base == "." || base == "..") {
      std::printf("rm: can't remove '%s'\n", arg.c_str());
      rc = 1;
      continue;
    }
    std::string host = HostFolder(folder);
    struct stat st {};
    // lstat sees a link as a link, so one that points to a folder goes to unlink below and its
    // target stays untouched.
    if (host.empty() || lstat((host += '/', host += base).c_str(), &st) != 0) {
      if (!force) {
        std::printf("rm: can't remove '%s': No such file or directory\n", arg.c_str());
        rc = 1;
      }
      continue;
    }
    int r;
    if (S_ISDIR(st.st_mode)) {
      if (!recursive) {
        std::printf("rm: '%s' is a directory\n", arg.c_str());
        rc = 1;
        continue;
      }
      // FTW_DEPTH visits contents before their folder, as RemoveOne needs; FTW_PHYS keeps the walk
      // from following links out of the tree.
      r = nftw(host.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    } else {
      r = unlink(host.c_str());
    }
    if (r != 0) rc = 1;
  }
  return rc;
}

int Mkdir(const std::vector<std::string> &argv, std::string *) {
  bool parents = false;
  size_t i = 1;
  for (; i < argv.size() && argv[i] == "-p"; ++i) parents = true;
  if (i >= argv.size()) {
    std::printf("mkdir: missing operand\n");
    return 1;
  }
  int rc = 0;
  for (; i < argv.size(); ++i) {
    std::string host = Path(argv[i]);
    if (host.empty()) {
      rc = 1;
      continue;
    }
    if (parents) {
      // The added slash makes MakeParents create the last component as well. As it reports no
      // errors, the stat below decides: an existing folder is a success, a file of that name a
      // failure.
      MakeParents(host + "/");
      struct stat st {};
      if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) rc = 1;
    } else if (mkdir(host.c_str(), 0755) != 0) {
      std::printf("mkdir: can't create directory '%s': %s\n", argv[i].c_str(),
                  std::strerror(errno));
      rc = 1;
    }
  }
  return rc;
}

// Accepts a number, or a name with or without "SIG": "9", "KILL" and "SIGKILL" all give SIGKILL.
// Unknown names give -1.
int SignalByName(std::string_view s) {
  if (s.empty()) return -1;
  bool digits = true;
  for (char c : s) digits = digits && c >= '0' && c <= '9';
  if (digits) return std::atoi(std::string(s).c_str());
  if (s.substr(0, 3) == "SIG") s.remove_prefix(3);
  static constexpr std::pair<std::string_view, int> kNames[] = {
      {"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT}, {"KILL", SIGKILL}, {"USR1", SIGUSR1},
      {"USR2", SIGUSR2}, {"TERM", SIGTERM}, {"CONT", SIGCONT}, {"STOP", SIGSTOP}};
  for (auto [n, v] : kNames)
    if (n == s) return v;
  return -1;
}

// Polls 200 times at 10 ms, about 2 s, for a program already asked to end, then kills it. ECHILD
// means its exit was collected elsewhere, which is just as good. The last waitpid may block, but
// SIGKILL cannot be ignored.
void Reap(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Collects exited programs without blocking and drops their entries. ECHILD drops an entry too:
// either Killall has already collected it, or this is a forked child whose copied list names its
// parent's programs. The index stays put after an erase because the next entry has moved into it.
void PruneExitedLocked() {
  for (size_t i = 0; i < gTracked.size();) {
    pid_t r = waitpid(gTracked[i].pid, nullptr, WNOHANG);
    if (r == gTracked[i].pid || (r < 0 && errno == ECHILD))
      gTracked.erase(gTracked.begin() + static_cast<long>(i));
    else
      ++i;
  }
}

int Killall(const std::vector<std::string> &argv, std::string *) {
  int sig = SIGTERM;
  size_t i = 1;
  if (i < argv.size() && argv[i].size() > 1 && argv[i][0] == '-') {
    sig = SignalByName(std::string_view(argv[i]).substr(1));
    if (sig < 0) {
      std::printf("killall: bad signal name '%s'\n", argv[i].c_str() + 1);
      return 1;
    }
    ++i;
  }
  if (i >= argv.size()) return 1;
  int rc = 0;
  for (; i < argv.size(); ++i) {
    // The pids are copied under the lock and signalled after it is released, so the waits below do
    // not hold up other threads.
    std::vector<pid_t> hits;
    {
      std::lock_guard<std::mutex> lk(gLock);
      PruneExitedLocked();
      for (const auto &t : gTracked)
        if (t.owner == getpid() && t.name == argv[i]) hits.push_back(t.pid);
    }
    if (hits.empty()) {
      std::printf("killall: %s: no process killed\n", argv[i].c_str());
      rc = 1;
      continue;
    }
    for (pid_t pid : hits) kill(pid, sig);
    // Only signals that normally end a program are worth waiting for, at most 50 times 2 ms per
    // pid. A program that outlasts this stays tracked.
    if (sig == SIGKILL || sig == SIGTERM || sig == SIGINT) {
      for (pid_t pid : hits) {
        // Reap those that end (a shell's killall does not wait; we only
        // collect the exit so no zombie stays behind).
        for (int k = 0; k < 50; ++k) {
          pid_t r = waitpid(pid, nullptr, WNOHANG);
          if (r == pid || (r < 0 && errno == ECHILD)) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }
      // Entries whose exit was collected in the loop above now give ECHILD and are removed here.
      std::lock_guard<std::mutex> lk(gLock);
      PruneExitedLocked();
    }
  }
  return rc;
}

void AddBuiltinsLocked() {
  if (gBuiltinsAdded) return;
  gBuiltinsAdded = true;
  gUtilities.emplace("echo", Echo);
  gUtilities.emplace("sync", Sync);
  gUtilities.emplace("rm", Rm);
  gUtilities.emplace("killall", Killall);
  gUtilities.emplace("mkdir", Mkdir);
  gUtilities.emplace("true", [](const std::vector<std::string> &, std::string *) { return 0; });
}

// Strips a standard folder only when the name follows directly: "/bin/rm" finds rm, while
// "/opt/rm" stays whole and can match only a utility registered under that full text. The function
// is returned by copy, so the caller runs it with gLock released.
std::optional<Utility> FindUtility(const std::string &word0) {
  std::lock_guard<std::mutex> lk(gLock);
  AddBuiltinsLocked();
  std::string name = word0;
  // "/bin/rm" and friends are the same utilities.
  for (std::string_view dir : {"/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/"})
    if (name.size() > dir.size() && name.compare(0, dir.size(), dir) == 0 &&
        name.find('/', dir.size()) == std::string::npos)
      name = name.substr(dir.size());
  auto it = gUtilities.find(name);
  if (it == gUtilities.end()) return std::nullopt;
  return it->second;
}

// File-name expansion of the words that hold an unquoted wildcard, as a
// shell does it: the pattern may only stand in the last component (a
// pattern in a folder name could lead anywhere through links); matches are
// the entries of that folder in name order, "." and ".." never, names
// starting with "." only for a pattern starting with "."; a pattern without
// a match stays as it is. False (nothing run) for a pattern in a folder name.
bool ExpandWildcards(Parsed *p) {
  std::vector<std::string> words;
  for (size_t i = 0; i < p->words.size(); ++i) {
    const std::string &word = p->words[i];
    if (!p->wild[i]) {
      words.push_back(word);
      continue;
    }
    const std::string &pattern = p->patterns[i];
    // Slashes are never escaped in the pattern, so its last slash is the same one as in the word,
    // even though the offsets may differ.
    size_t slash = pattern.rfind('/');
    std::string_view last = slash == std::string::npos
                                ? std::string_view(pattern)
                                : std::string_view(pattern).substr(slash + 1);
    for (size_t k = 0; slash != std::string::npos && k < slash; ++k) {
      // Skips the escaped character, so a quoted star in a folder name is allowed.
      if (pattern[k] == '\\') {
        ++k;
      } else if (pattern[k] == '*' || pattern[k] == '?' || pattern[k] == '[') {
        std::printf("[shell] pattern in a folder name not available on the simulated board: %s\n",
                    word.c_str());
        return false;
      }
    }
    // The folder part of the word (no wildcard there) as typed.
    std::string folder =
        slash == std::string::npos ? std::string() : word.substr(0, word.rfind('/') + 1);
    std::vector<std::string> hits;
    // folder keeps its trailing slash, so "/tmp/a*" lists "/tmp/" and a match "ab" is put back as
    // "/tmp/ab", still a board path.
    std::string host = HostFolder(folder);
    if (DIR *d = host.empty() ? nullptr : opendir(host.c_str())) {
      std::string lastPattern(last);
      // The large-file form: a 32-bit build's plain readdir ends early on
      // folders of hosts with 64-bit entry offsets.
      while (dirent64 *e = readdir64(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        if (fnmatch(lastPattern.c_str(), e->d_name, FNM_PERIOD) == 0)
          hits.push_back(folder + e->d_name);
      }
      closedir(d);
    }
    // readdir gives entries in no fixed order.
    std::sort(hits.begin(), hits.end());
    if (hits.empty()) hits.push_back(word);
    words.insert(words.end(), hits.begin(), hits.end());
  }
  p->words = std::move(words);
  p->patterns.clear();
  // The new words are final: a matched file whose own name holds a "*" must not be expanded again.
  p->wild.assign(p->words.size(), false);
  return true;
}

// Host path of a program named by word0, "" when none exists under the root.
std::string FindProgram(const std::string &word0) {
  // A name with a slash is a path and is not searched for; a bare name is tried in the four
  // folders below, and the first executable wins.
  if (word0.find('/') != std::string::npos) {
    std::string host = Path(word0);
    return IsExecutableFile(host) ? host : std::string();
  }
  for (std::string_view dir : {"/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/"}) {
    std::string host = Path(std::string(dir) + word0);
    if (IsExecutableFile(host)) return host;
  }
  return {};
}

void AtExitStop() {
  StopTrackedPrograms();
}

// Starts a program in the caller's process group (stopping the application's
// group stops it too), KORVEX_ROOT set, redirections applied.
// Returns the pid or -1.
pid_t Spawn(const std::string &host, const std::vector<std::string> &argv,
            const std::vector<Redirect> &redirects) {
  std::vector<char *> args;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  // Has to outlive posix_spawn, since env points into it. Inherited KORVEX_ROOT entries are left
  // out so the child sees a single value.
  std::string rootVar = "KORVEX_ROOT=" + Root();
  std::vector<char *> env;
  for (char **e = environ; e && *e; ++e)
    if (std::strncmp(*e, "KORVEX_ROOT=", 12) != 0) env.push_back(*e);
  env.push_back(rootVar.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  std::vector<std::string> targets; // keep the strings alive
  // Avoids a reallocation while targets are added, which would move short strings and leave
  // earlier c_str() pointers dangling.
  targets.reserve(redirects.size());
  bool ok = true;
  // The actions take effect in the order added, as in a shell: ">f 2>&1" sends both streams to f,
  // while "2>&1 >f" leaves stderr on the old stdout.
  for (const auto &r : redirects) {
    if (r.path == "&1") {
      posix_spawn_file_actions_adddup2(&fa, 1, r.fd);
      continue;
    }
    targets.push_back(RedirectTarget(r.path));
    // An unmappable target prevents the start altogether, but the function runs on so that fa and
    // attr are destroyed.
    if (targets.back().empty()) ok = false;
    posix_spawn_file_actions_addopen(&fa, r.fd, targets.back().c_str(),
                                     O_WRONLY | O_CREAT | (r.append ? O_APPEND : O_TRUNC), 0644);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A blocked signal stays blocked across exec, so the child gets an empty mask; with SIGTERM
  // blocked, StopTrackedPrograms would have to fall back on SIGKILL.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Ignored signals are inherited across exec as well, so those the application may have changed
  // go back to their default action.
  sigset_t dfl;
  sigemptyset(&dfl);
  sigaddset(&dfl, SIGINT);
  sigaddset(&dfl, SIGTERM);
  sigaddset(&dfl, SIGPIPE);
  sigaddset(&dfl, SIGCHLD);
  posix_spawnattr_setsigdefault(&attr, &dfl);
  // The mask and default set above take effect only through these flags. No process-group flag is
  // set, which is what keeps the child in the caller's group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (ok && posix_spawn(&pid, host.c_str(), &fa, &attr, args.data(), env.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The utility runs to its end before its output is placed. Of several stdout redirections only the
// last is opened, and those of stderr are not used. Messages the utilities print with printf go to
// the application's stdout, not to the file.
int RunUtility(const Utility &fn, const Parsed &p) {
  std::string out;
  int code = fn(p.words, &out);
  const Redirect *stdoutRedirect = nullptr;
  for (const auto &r : p.redirects)
    if (r.fd == 1) stdoutRedirect = &r;
  if (!stdoutRedirect) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return Exit(code);
  }
  std::string host = RedirectTarget(stdoutRedirect->path);
  int fd =
      host.empty()
          ? -1
          : open(host.c_str(),
                 O_WRONLY | O_CREAT | O_CLOEXEC | (stdoutRedirect->append ? O_APPEND : O_TRUNC),
                 0644);
  if (fd < 0) {
    std::printf("sh: can't create %s: %s\n", stdoutRedirect->path.c_str(),
                host.empty() ? "outside the board" : std::strerror(errno));
    return Exit(1);
  }
  bool written = write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
  close(fd);
  // A short or failed write turns the result into 1, even if the utility itself succeeded.
  return Exit(written ? code : 1);
}

int RunProgram(const std::string &host, const Parsed &p) {
  pid_t pid = Spawn(host, p.words, p.redirects);
  if (pid < 0) {
    std::printf("sh: %s: cannot start: %s\n", p.words[0].c_str(), std::strerror(errno));
    return kNotFound;
  }
  if (p.background) {
    std::lock_guard<std::mutex> lk(gLock);
    // The base name stored here is what "killall NAME" compares with, so a program started as
    // "/usr/bin/foo" is found as "foo".
    gTracked.push_back(Tracked{pid, getpid(), BaseName(host)});
    if (!gAtExitAdded) {
      // One registration is enough, because the handler stops whatever is tracked when the process
      // ends.
      gAtExitAdded = true;
      std::atexit(AtExitStop);
    }
    return 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A signal handler in the application can interrupt the wait; the program is still running
    // then, so the wait is repeated.
    if (errno != EINTR) return -1;
  }
  // The raw wait status: exit code 3 gives 768, and an end by a signal leaves its number in the
  // low bits.
  return status;
}

int NotAvailable(std::string_view text) {
  std::printf("[shell] command not available on the simulated board: %s\n",
              EscapeCommand(text).c_str());
  std::fflush(stdout);
  return kNotFound;
}

} // namespace

std::vector<std::string> Commands() {
  std::lock_guard<std::mutex> lk(gLock);
  return gCommands;
}

void ClearCommands() {
  std::lock_guard<std::mutex> lk(gLock);
  gCommands.clear();
}

// The backslash is escaped too, so a log line can be read back without doubt: a real newline
// becomes "\n", a typed backslash followed by n becomes "\\n".
std::string EscapeCommand(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      out += c;
    }
  }
  return out;
}

void RegisterUtility(const std::string &name, Utility fn) {
  std::lock_guard<std::mutex> lk(gLock);
  AddBuiltinsLocked();
  // Assignment, unlike the emplace used for the built-ins, replaces an entry, so a built-in can be
  // overridden.
  gUtilities[name] = std::move(fn);
}

void AddCommandHandler(CommandHandler fn) {
  std::lock_guard<std::mutex> lk(gLock);
  gHandlers.push_back(std::move(fn));
}

// Prunes first, so programs that have ended are not listed, and leaves out those started by a
// parent process before a fork.
std::vector<TrackedProgram> TrackedPrograms() {
  std::lock_guard<std::mutex> lk(gLock);
  PruneExitedLocked();
  std::vector<TrackedProgram> out;
  for (const auto &t : gTracked)
    if (t.owner == getpid()) out.push_back(TrackedProgram{t.pid, t.name});
  return out;
}

// Takes this process's entries off the list under the lock, then signals and waits without it. All
// get SIGTERM before the first wait, so they shut down side by side. A second call finds nothing
// left to stop.
void StopTrackedPrograms() {
  std::vector<Tracked> mine;
  {
    std::lock_guard<std::mutex> lk(gLock);
    for (auto it = gTracked.begin(); it != gTracked.end();) {
      if (it->owner == getpid()) {
        mine.push_back(*it);
        it = gTracked.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto &t : mine) kill(t.pid, SIGTERM);
  for (const auto &t : mine) Reap(t.pid);
}

} // namespace sim

// Tries in turn the handlers, the emulated utilities and the programs under the root; the first
// that fits decides the status. The text is recorded before that, so refused commands appear in
// Commands() too.
int System(std::string_view commandText) {
  std::string text(commandText);
  {
    std::lock_guard<std::mutex> lk(sim::gLock);
    sim::gCommands.push_back(text);
  }
  sim::LogCommand(text);

  std::vector<sim::CommandHandler> handlers;
  {
    std::lock_guard<std::mutex> lk(sim::gLock);
    // Works on a copy so that handlers run unlocked and may themselves call System or
    // RegisterUtility.
    handlers = sim::gHandlers;
  }
  for (const auto &h : handlers)
    if (auto rc = h(text)) return *rc;

  sim::Parsed p = sim::Parse(text);
  if (!p.error.empty() || !sim::ExpandWildcards(&p)) return sim::NotAvailable(text);
  // Utilities come before programs, so a file "/bin/rm" under the root is not started while rm is
  // emulated.
  if (auto fn = sim::FindUtility(p.words[0])) return sim::RunUtility(*fn, p);
  std::string host = sim::FindProgram(p.words[0]);
  if (host.empty()) return sim::NotAvailable(text);
  return sim::RunProgram(host, p);
}

// Runs the words as given, with no parsing, expansion, redirection or background, and without
// recording them or asking the handlers. An empty argv or an unknown program gives -1, where
// System would return 127 << 8 for an unknown command.
int RunArgv(const std::vector<std::string> &argv) {
  if (argv.empty()) return -1;
  sim::Parsed p;
  p.words = argv;
  if (auto fn = sim::FindUtility(argv[0])) return sim::RunUtility(*fn, p);
  std::string host = sim::FindProgram(argv[0]);
  if (host.empty()) {
    std::printf("[shell] program not available on the simulated board: %s\n", argv[0].c_str());
    return -1;
  }
  return sim::RunProgram(host, p);
}

} // namespace plat
