// The simulated board's shell: exact recording, the emulated utilities inside
// the root, programs under the root (background ones tracked and stopped),
// and refusal of everything else.
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/sim/shell_sim.h"
#include "tests/support/sandbox.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using korvex_test::SandboxTest;
using plat::sim::Commands;

// The value has the form of a wait status, with the exit code in bits 8 to 15: 127, a shell's code
// for a command it cannot find, becomes 32512. The failures written as 1 << 8 below are exit code
// 1 in the same form.
constexpr int kNotFound = 127 << 8;

class ShellTest : public SandboxTest {
protected:
  // The recorded commands outlive a single test, and some tests compare the whole list or its
  // size, so each one starts from an empty list.
  void SetUp() override { plat::sim::ClearCommands(); }

  // A program under the root that writes its pid and waits.
  void InstallSleeper(const char *boardPath) {
    // The shell writes its own pid and then becomes sleep through exec, which keeps the pid, so
    // the number in the file is that of the process to be stopped. The 30 seconds outlast the
    // waits below, so a program that disappears earlier was stopped and did not simply finish.
    ASSERT_TRUE(sandbox_.WriteFile(boardPath, "#!/bin/sh\n"
                                              "echo $$ > \"$KORVEX_ROOT/tmp/$(basename $0).pid\"\n"
                                              "exec sleep 30\n"));
    ASSERT_EQ(chmod(sandbox_.Host(boardPath).c_str(), 0755), 0);
  }

  // Polls for at most 500 x 10 ms, about 5 s, and returns -1 if no pid turns up. Callers must
  // check for that before passing the value to kill, where -1 addresses every process the caller
  // may signal.
  pid_t WaitForPid(const std::string &name) {
    for (int i = 0; i < 500; ++i) {
      std::string text = sandbox_.ReadFile("/tmp/" + name + ".pid");
      // The final newline shows that the pid was written completely; without this check a
      // half-written number could be taken for a pid.
      if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // Signal 0 delivers nothing and only asks whether the pid exists. ESRCH alone counts as gone,
  // since EPERM would mean a living process. A killed child that has not been waited for still
  // exists, so true also means it was reaped. It gives up after 300 x 10 ms, about 3 s.
  static bool Gone(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
      if (kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(ShellTest, TextsAreRecordedExactlyInOrderAndLogged) {
  const std::vector<std::string> texts = {
      "echo 4096 > /proc/sys/vm/min_free_kbytes \n",
      "sync\n",
      "sync",
      "rm -f /tmp/dhcpcd-eth0.pid\n",
      "find /mnt/nanddisk/disk/* -name '*' -print0 | xargs -0 rm -rf",
      "./utelnetd -d",
      "back\\slash\ttab\r",
  };
  // The results are ignored because several of these texts cannot be run here; recording does not
  // depend on whether a command is carried out.
  for (const auto &t : texts) plat::System(t);
  EXPECT_EQ(Commands(), texts);
  // The list keeps the raw text, while the log escapes newline, tab, return and backslash so that
  // each command takes exactly one line. "sync\n" and "sync" therefore stay distinct in the log.
  EXPECT_EQ(sandbox_.ReadFile("/log/commands.log"),
            "echo 4096 > /proc/sys/vm/min_free_kbytes \\n\n"
            "sync\\n\n"
            "sync\n"
            "rm -f /tmp/dhcpcd-eth0.pid\\n\n"
            "find /mnt/nanddisk/disk/* -name '*' -print0 | xargs -0 rm -rf\n"
            "./utelnetd -d\n"
            "back\\\\slash\\ttab\\r\n");
}

TEST_F(ShellTest, EchoRedirectionWritesInsideTheRoot) {
  ASSERT_TRUE(sandbox_.MakeDirs("/etc"));
  // The link's target counts from the board's root, so the write through /tmp/etc/hosts must land
  // in the sandbox's own /etc.
  ASSERT_EQ(symlink("/etc", sandbox_.Host("/tmp/etc").c_str()), 0);
  struct Case {
    const char *text;
    const char *file;
    const char *content;
  } cases[] = {
      {"echo 4096 > /proc/sys/vm/min_free_kbytes \n", "/proc/sys/vm/min_free_kbytes", "4096\n"},
      {"echo -17 > /proc/4242/oom_adj", "/proc/4242/oom_adj", "-17\n"},
      {"echo 1 > /proc/sys/vm/drop_caches", "/proc/sys/vm/drop_caches", "1\n"},
      {"echo 'a  b' \"c d\">/tmp/q", "/tmp/q", "a  b c d\n"},
      {"echo -n x > /tmp/n", "/tmp/n", "x"},
      {"echo owned > /tmp/etc/hosts", "/etc/hosts", "owned\n"},
      {"echo ../x > /../../tmp/up", "/tmp/up", "../x\n"},
  };
  // The /proc files are written although nothing created their folders first. Quoted words keep
  // their inner blanks and are joined by one, ">" needs no space before it, and "/../../tmp/up"
  // stops climbing at the root.
  for (const auto &c : cases) {
    EXPECT_EQ(plat::System(c.text), 0) << c.text;
    EXPECT_EQ(sandbox_.ReadFile(c.file), c.content) << c.text;
  }
  // Appending.
  EXPECT_EQ(plat::System("echo more >> /tmp/n"), 0);
  // The earlier "echo -n" left "x" without a newline, so the appended text joins it on the same
  // line.
  EXPECT_EQ(sandbox_.ReadFile("/tmp/n"), "xmore\n");
  // A missing folder outside the kernel's trees fails as in a shell.
  EXPECT_EQ(plat::System("echo 1 > /mnt/none/file"), 1 << 8);
  // The failed redirection must not leave the missing folder behind.
  EXPECT_FALSE(sandbox_.Exists("/mnt/none"));
}

TEST_F(ShellTest, RemoveMkdirAndSyncWorkInsideTheRoot) {
  ASSERT_TRUE(sandbox_.WriteFile("/tmp/dhcpcd-eth0.pid", "12\n"));
  ASSERT_TRUE(sandbox_.WriteFile("/tmp/MntInfo", "x"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/a.bmp", "a"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/b.bmp", "b"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/keep.txt", "k"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/usb/dir/inner", "i"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/victim", "v"));
  // A link inside a removed folder is removed, not followed.
  ASSERT_EQ(symlink(sandbox_.Host("/mnt/nand").c_str(), sandbox_.Host("/mnt/usb/dir/l").c_str()),
            0);

  EXPECT_EQ(plat::System("rm -f /tmp/dhcpcd-eth0.pid\n"), 0);
  EXPECT_FALSE(sandbox_.Exists("/tmp/dhcpcd-eth0.pid"));
  // Together with the next line this separates the two forms: a missing operand is success with -f
  // and exit code 1 without it.
  EXPECT_EQ(plat::System("rm -f /tmp/dhcpcd-eth0.pid\n"), 0) << "-f: a missing file is fine";
  EXPECT_EQ(plat::System("rm /tmp/dhcpcd-eth0.pid"), 1 << 8);
  EXPECT_EQ(plat::System("rm -rf /tmp/MntInfo"), 0);
  EXPECT_FALSE(sandbox_.Exists("/tmp/MntInfo"));
  // The unquoted pattern is expanded inside the root, so the two .bmp files go and keep.txt stays.
  EXPECT_EQ(plat::System("rm -f /mnt/nand/*.bmp"), 0);
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/a.bmp"));
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/b.bmp"));
  EXPECT_TRUE(sandbox_.Exists("/mnt/nand/keep.txt"));
  EXPECT_EQ(plat::System("rm -f /mnt/usb/dir"), 1 << 8) << "a folder needs -r";
  EXPECT_EQ(plat::System("rm -rf /mnt/usb/dir"), 0);
  EXPECT_FALSE(sandbox_.Exists("/mnt/usb/dir"));
  // The removed folder held a link to /mnt/nand; following it would have deleted this file.
  EXPECT_TRUE(sandbox_.Exists("/mnt/nand/victim"));
  EXPECT_EQ(plat::System("sync\n"), 0);
  EXPECT_EQ(plat::System("/bin/sync"), 0);
  EXPECT_EQ(plat::System("mkdir /mnt/nand/PwrOnLogo\n"), 0);
  EXPECT_TRUE(sandbox_.Exists("/mnt/nand/PwrOnLogo"));
  EXPECT_EQ(plat::System("mkdir /mnt/nand/PwrOnLogo\n"), 1 << 8) << "exists already";
  EXPECT_EQ(plat::System("mkdir /mnt/x/y"), 1 << 8) << "no parents without -p";
  // With -p the missing parent /mnt/x is made as well, and each operand is handled in turn;
  // "/../../z" is cut off at the root and becomes /z.
  EXPECT_EQ(plat::System("mkdir -p /mnt/x/y /../../z"), 0);
  EXPECT_TRUE(sandbox_.Exists("/mnt/x/y"));
  EXPECT_TRUE(sandbox_.Exists("/z"));
}

TEST_F(ShellTest, RemoveTakesItsOperandsAsAShellWould) {
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/victim", "v"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/a*.avi", "literal"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/ab.avi", "other"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/x?", "q"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/xy", "y"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/.hidden", "h"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/nand/seen.bmp", "s"));
  ASSERT_TRUE(sandbox_.WriteFile("/mnt/keep", "k"));
  ASSERT_EQ(symlink("/mnt/nand/victim", sandbox_.Host("/tmp/link").c_str()), 0);

  // A link operand is the link: what it points to stays.
  EXPECT_EQ(plat::System("rm -f /tmp/link"), 0);
  struct stat st {};
  // lstat looks at the link itself, whereas stat would follow it and find the victim file.
  EXPECT_NE(lstat((sandbox_.root() + "/tmp/link").c_str(), &st), 0);
  EXPECT_EQ(sandbox_.ReadFile("/mnt/nand/victim"), "v");
  // Quoted wildcards are literal, in command texts and argument vectors.
  EXPECT_EQ(plat::System("rm -f \"/mnt/nand/a*.avi\""), 0);
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/a*.avi"));
  // ab.avi matches a*.avi, so its survival shows that the quoted star was not expanded.
  EXPECT_TRUE(sandbox_.Exists("/mnt/nand/ab.avi"));
  // An argument vector gets no expansion at all, so only the file really named "x?" goes and xy,
  // which the pattern would match, stays.
  EXPECT_EQ(plat::RunArgv({"rm", "-f", "/mnt/nand/x?"}), 0);
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/x?"));
  EXPECT_TRUE(sandbox_.Exists("/mnt/nand/xy"));
  // "*" passes names starting with "."; ".*" never reaches "." or "..".
  EXPECT_EQ(plat::System("rm -rf \"/mnt/nand/\"*.*\n"), 0);
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/seen.bmp"));
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/ab.avi"));
  EXPECT_TRUE(sandbox_.Exists("/mnt/nand/.hidden"));
  EXPECT_EQ(plat::System("rm -rf /mnt/nand/.*"), 0);
  EXPECT_FALSE(sandbox_.Exists("/mnt/nand/.hidden"));
  EXPECT_TRUE(sandbox_.Exists("/mnt/nand/xy"));
  // Had ".*" matched "..", the recursive remove would have climbed to /mnt and taken this file.
  EXPECT_TRUE(sandbox_.Exists("/mnt/keep"));
  // The root and "." or ".." operands are refused; no pattern in a folder name.
  for (const char *t : {"rm -rf /", "rm -rf /mnt/..", "rm -rf /mnt/nand/.", "rm -rf ../../.."})
    EXPECT_EQ(plat::System(t), 1 << 8) << t;
  // A pattern in a folder name makes the whole text count as one that cannot be emulated, hence
  // 127 and not the exit code 1 of a failed rm.
  EXPECT_EQ(plat::System("rm -f /mnt/*/xy"), kNotFound);
  EXPECT_TRUE(sandbox_.Exists("/mnt/nand/xy"));
  EXPECT_TRUE(sandbox_.Exists("/mnt/keep"));
  EXPECT_TRUE(sandbox_.Exists("/opt/ipnc"));
}

TEST_F(ShellTest, CommandLogLinkedOutwardStaysInsideTheRoot) {
  const char *tmp = std::getenv("TMPDIR");
  std::string outside = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvex-outside-XXXXXX";
  // mkstemp creates the file empty, so a size of 0 after the command proves that nothing was
  // written through the link.
  int fd = mkstemp(outside.data());
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(symlink(outside.c_str(), sandbox_.Host("/log/commands.log").c_str()), 0);
  plat::System("sync\n");
  struct stat st {};
  ASSERT_EQ(stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0) << "the host file behind the link is not written";
  EXPECT_EQ(sandbox_.ReadFile(outside), "sync\\n\n") << "the log lands inside the root";
  unlink(outside.c_str());
}

TEST_F(ShellTest, CommandsItCannotEmulateAreRefused) {
  ASSERT_TRUE(sandbox_.WriteFile("/tmp/f", "keep"));
  const char *refused[] = {
      "aplay ./tone.wav &\n",
      "mount | awk '{print $3}' | grep /mnt/nanddisk/disk > /tmp/MntInfo",
      "echo a; rm -f /tmp/f",
      "echo a && rm -f /tmp/f",
      "rm -f `echo /tmp/f`",
      "rm -f $(echo /tmp/f)",
      "echo \"$HOME\" > /tmp/g",
      "echo a > ",
      "echo a & rm -f /tmp/f",
      "/opt/ipnc/missing_program &\n",
      "",
  };
  // The list covers pipes, command lists, substitutions, variables, a redirection without a
  // target, "&" in the middle, a missing program and empty text. Each is refused as a whole before
  // any part runs: "echo a; rm -f /tmp/f" must not carry out either half, which the untouched file
  // below confirms.
  for (const char *t : refused) EXPECT_EQ(plat::System(t), kNotFound) << t;
  EXPECT_EQ(sandbox_.ReadFile("/tmp/f"), "keep");
  EXPECT_FALSE(sandbox_.Exists("/tmp/MntInfo"));
  EXPECT_FALSE(sandbox_.Exists("/tmp/g"));
  EXPECT_EQ(Commands().size(), std::size(refused)) << "refused texts are recorded too";
  // A registered utility makes a command available.
  plat::sim::RegisterUtility("aplay", [](const std::vector<std::string> &argv, std::string *) {
    // A size of 2 shows that the trailing "&" and newline are taken off before the utility sees
    // its words. The returned number is the utility's exit code, so 2 would make the call below
    // fail.
    return argv.size() == 2 && argv[1] == "./tone.wav" ? 0 : 2;
  });
  EXPECT_EQ(plat::System("aplay ./tone.wav &\n"), 0);
  // A whole-text handler takes what words cannot express.
  plat::sim::AddCommandHandler([](std::string_view text) -> std::optional<int> {
    // A value answers the command with that status, while nullopt passes the text on to the normal
    // handling. The pipe with awk below has no match here and so ends up refused as before.
    if (text.find("| xargs -0 rm -rf") != std::string_view::npos) return 0;
    return std::nullopt;
  });
  EXPECT_EQ(plat::System("find /mnt/usbdisk/disk/* -name '*' -print0 | xargs -0 rm -rf"), 0);
  EXPECT_EQ(plat::System("mount | awk '{print $3}'"), kNotFound);
}

TEST_F(ShellTest, ForegroundProgramsUnderTheRootRunWithoutAShell) {
  // The script records its argument count and first argument, then exits with 3, so both the
  // passing of arguments and the exit code can be checked.
  ASSERT_TRUE(sandbox_.WriteFile("/opt/ipnc/autorun.sh", "#!/bin/sh\necho \"$#:$1\" > "
                                                         "\"$KORVEX_ROOT/tmp/args\"\nexit 3\n"));
  ASSERT_EQ(chmod(sandbox_.Host("/opt/ipnc/autorun.sh").c_str(), 0755), 0);
  int st = plat::System("/opt/ipnc/autorun.sh\n");
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 3);
  EXPECT_EQ(sandbox_.ReadFile("/tmp/args"), "0:\n");
  // An argument vector is passed as it stands: no word splitting, no expansion.
  st = plat::RunArgv({"/opt/ipnc/autorun.sh", "a b; rm -rf / $(x)"});
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(sandbox_.ReadFile("/tmp/args"), "1:a b; rm -rf / $(x)\n");
  // A missing program gives -1 here, not the 127 status that System returns for one.
  EXPECT_EQ(plat::RunArgv({"/opt/ipnc/nothing"}), -1);
  // RunArgv reaches the emulated utilities too.
  ASSERT_TRUE(sandbox_.WriteFile("/tmp/x y", "1"));
  // The blank belongs to the file name; splitting it would aim at /tmp/x and y, and with -f that
  // would pass without an error.
  EXPECT_EQ(plat::RunArgv({"rm", "-f", "/tmp/x y"}), 0);
  EXPECT_FALSE(sandbox_.Exists("/tmp/x y"));
}

TEST_F(ShellTest, BackgroundProgramIsTrackedAndStoppedByKillall) {
  InstallSleeper("/opt/ipnc/system_server");
  EXPECT_EQ(plat::System("/opt/ipnc/system_server &\n"), 0);
  // System returns without waiting for a background program, so the pid file is the sign that it
  // has really started.
  pid_t pid = WaitForPid("system_server");
  ASSERT_GT(pid, 0) << "the program ran, with KORVEX_ROOT set to the root";
  auto tracked = plat::sim::TrackedPrograms();
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].pid, pid);
  EXPECT_EQ(tracked[0].name, "system_server");
  EXPECT_EQ(plat::System("killall -9 boa\n"), 1 << 8) << "no such tracked program";
  // The killall for another name must leave this program running, or the next one would prove
  // nothing.
  EXPECT_EQ(kill(pid, 0), 0);
  EXPECT_EQ(plat::System("killall -9 system_server 2>/dev/null"), 0);
  EXPECT_TRUE(Gone(pid));
  EXPECT_TRUE(plat::sim::TrackedPrograms().empty());
}

TEST_F(ShellTest, BackgroundProgramsAreStoppedWhenTheProcessExits) {
  InstallSleeper("/opt/ipnc/boa");
  // Output still buffered at the fork could be printed twice, all the more as the child leaves
  // through std::exit, which flushes it.
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int rc = plat::System("/opt/ipnc/boa -c /etc &\n");
    // The child waits for the start before it exits; otherwise the program could be stopped before
    // it had written the pid the parent needs.
    bool started = WaitForPid("boa") > 0;
    // _exit would skip the handlers under test. std::exit does not destroy the child's copy of the
    // fixture, so the sandbox and its pid file remain for the parent.
    std::exit(rc == 0 && started ? 0 : 1); // runs the exit handlers
  }
  pid_t pid = WaitForPid("boa");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(pid, 0);
  // The program was started by the child, which has already ended, so this process cannot wait for
  // it and can only poll until the pid is gone.
  EXPECT_TRUE(Gone(pid)) << "the application's exit stops its background programs";
}

} // namespace
