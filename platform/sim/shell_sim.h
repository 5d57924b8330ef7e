// The simulated board's shell: plat::System() records each command text and
// emulates it inside the sandbox root; nothing is handed to a real shell.
//
//  - Recording: every text, exactly as given, is kept in order (Commands())
//    and appended to ROOT/log/commands.log, one per line, with "\\", "\n",
//    "\r" and "\t" written as those two-character escapes.
//  - Parsing: the text is split into words at blanks (single and double
//    quotes group, a backslash escapes one character); a final "&" runs the
//    command in the background; "> FILE" and ">> FILE" redirect the output
//    (FILE is a board path); "2>/dev/null" style redirections are accepted.
//    Pipes, ";", "&&", "$" and back-quotes are refused unless a command
//    handler (below) takes the whole text. Unquoted "*", "?" and "[...]" in
//    the last component of a word are expanded as a shell does, against that
//    folder under the root ("." and ".." never; a pattern in a folder name
//    is refused); quoted ones, and the words of RunArgv, stay literal.
//  - Running: a word0 that is an emulated utility (registry below; built in:
//    echo, sync, rm, killall, mkdir, true; rm removes the entry named, a
//    link rather than what it points to, and refuses "/", "." and "..") is
//    run in-process (also when the text ends in "&"); otherwise a program that exists under the
//    root (word0 a board path, or a bare name found in /bin, /sbin, /usr/bin or /usr/sbin of the
//    board) is started without a shell, in the application's process group (a launcher that stops
//    the group stops them too), with KORVEX_ROOT set to the root. Programs started in the
//    background are tracked: "killall [-SIGNAL] NAME" signals the tracked
//    ones of that name (never any other process of the host; "no process
//    killed" otherwise), and the end of the process (atexit, or
//    StopTrackedPrograms) stops every one with SIGTERM, then SIGKILL.
//  - Anything else prints "[shell] command not available on the simulated
//    board: <text>" and returns 127 << 8 (what a shell returns).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace plat::sim {

// Every command text passed to plat::System since the start (or the last clear).
std::vector<std::string> Commands();
void ClearCommands();
// The escaped one-line form used in commands.log.
std::string EscapeCommand(std::string_view text);

// An emulated utility: argv (argv[0] = the name as typed), the text it writes
// to standard output goes to *out (the caller redirects or prints it).
// Returns the exit code (0..255).
using Utility = std::function<int(const std::vector<std::string> &argv, std::string *out)>;
// Adds or replaces the utility called name ("mount", "cp", ...).
void RegisterUtility(const std::string &name, Utility fn);

// A handler for a whole command text that the word-level emulation cannot
// express (pipes: "mount | awk '{print $3}' | grep ... > /tmp/MntInfo").
// Handlers are asked in the order added, before the text is parsed; one that
// returns a status has handled the text, std::nullopt passes it on.
using CommandHandler = std::function<std::optional<int>(std::string_view text)>;
void AddCommandHandler(CommandHandler fn);

// Programs started in the background and still running.
struct TrackedProgram {
  pid_t pid;
  std::string name; // base name of the program ("system_server")
};
std::vector<TrackedProgram> TrackedPrograms();
// Stops every tracked program (SIGTERM, up to 2 s, then SIGKILL) and reaps it.
void StopTrackedPrograms();

} // namespace plat::sim
