// The board path mapping: everything lands under the sandbox root, whatever
// "..", links (absolute or relative targets, loops) or relative paths say.
#include "platform/paths.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using korvex_test::SandboxTest;

bool Inside(const std::string &root, const std::string &host) {
  return host == root || host.rfind(root + "/", 0) == 0;
}

class PathsTest : public SandboxTest {
protected:
  void Link(const char *target, const char *boardLink) {
    ASSERT_EQ(symlink(target, sandbox_.Host(boardLink).c_str()), 0) << boardLink;
  }
};

TEST_F(PathsTest, LexicalPathsStayInsideTheRoot) {
  const std::string root = sandbox_.root();
  struct Case {
    const char *board;
    const char *expected; // below the root
  } cases[] = {
      {"/", ""},
      {"/dev/tts/0", "/dev/tts/0"},
      {"/mnt/nand/SaveDataA", "/mnt/nand/SaveDataA"},
      {"//mnt///nand/./SaveDataA", "/mnt/nand/SaveDataA"},
      {"/..", ""},
      {"/../../etc/passwd", "/etc/passwd"},
      {"/mnt/nand/../../../../etc/shadow", "/etc/shadow"},
      {"/tmp/missing/../x", "/tmp/x"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(plat::Path(c.board), root + c.expected) << c.board;
  }
}

TEST_F(PathsTest, LinksAreFollowedInsideTheRoot) {
  const std::string root = sandbox_.root();
  ASSERT_TRUE(sandbox_.MakeDirs("/mnt/nanddisk/disk"));
  Link("/mnt/nanddisk/disk", "/mnt/disk"); // absolute: counts from the root
  Link("/", "/tmp/toroot");                // the root itself
  Link("/etc", "/tmp/etc");                // host /etc must not be reached
  Link("../../../../..", "/tmp/up");       // relative, climbing out
  Link("../mnt/nanddisk", "/tmp/rel");     // relative, inside
  Link("/tmp/loop2", "/tmp/loop1");        // a loop
  Link("/tmp/loop1", "/tmp/loop2");
  struct Case {
    const char *board;
    const char *expected; // below the root; nullptr: refused ("")
  } cases[] = {
      {"/mnt/disk/pic.jpg", "/mnt/nanddisk/disk/pic.jpg"},
      {"/mnt/disk/../x", "/mnt/nanddisk/x"},
      {"/tmp/toroot/etc/passwd", "/etc/passwd"},
      {"/tmp/etc/passwd", "/etc/passwd"},
      {"/tmp/up/etc/passwd", "/etc/passwd"},
      {"/tmp/up", ""},
      {"/tmp/rel/disk", "/mnt/nanddisk/disk"},
      {"/tmp/loop1/x", nullptr},
  };
  for (const auto &c : cases) {
    std::string host = plat::Path(c.board);
    if (!c.expected) {
      EXPECT_EQ(host, "") << c.board;
      continue;
    }
    EXPECT_EQ(host, root + c.expected) << c.board;
    EXPECT_TRUE(Inside(root, host)) << c.board << " -> " << host;
  }
}

TEST_F(PathsTest, OnlyPseudoTerminalLinksLeaveTheRoot) {
  ASSERT_TRUE(sandbox_.MakeDirs("/dev/tts"));
  Link("/dev/pts/7", "/dev/tts/0");
  Link("/dev/ptmx", "/dev/kvxtty");
  Link("/dev/pts/7x", "/dev/bad");
  // The terminal link itself is handed out; the kernel opens the terminal.
  EXPECT_EQ(plat::Path("/dev/tts/0"), sandbox_.root() + "/dev/tts/0");
  // Anything else is taken inside the root.
  EXPECT_EQ(plat::Path("/dev/kvxtty"), sandbox_.root() + "/dev/ptmx");
  EXPECT_EQ(plat::Path("/dev/bad"), sandbox_.root() + "/dev/pts/7x");
  // Not as a folder on the way.
  EXPECT_EQ(plat::Path("/dev/tts/0/x"), sandbox_.root() + "/dev/pts/7/x");
}

TEST_F(PathsTest, RelativePathsCountFromTheBoardWorkingDirectory) {
  const std::string root = sandbox_.root();
  ASSERT_TRUE(plat::EnterRoot());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), root + "/opt/ipnc");
  EXPECT_EQ(plat::Path("./boot_proc"), root + "/opt/ipnc/boot_proc");
  EXPECT_EQ(plat::Path("tone.wav"), root + "/opt/ipnc/tone.wav");
  EXPECT_EQ(plat::Path("../../../../../../etc/passwd"), root + "/etc/passwd");
  // From a working directory outside the root they count from /opt/ipnc.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(plat::Path("./boot_proc"), root + "/opt/ipnc/boot_proc");
}

TEST_F(PathsTest, RootMustBeAnExistingDirectory) {
  const std::string root = sandbox_.root();
  EXPECT_FALSE(plat::SetRoot(root + "/no/such/dir"));
  EXPECT_EQ(plat::Root(), root);
  // A link to the root is stored as the canonical root.
  ASSERT_EQ(symlink(root.c_str(), (root + "/tmp/alias").c_str()), 0);
  ASSERT_TRUE(plat::SetRoot(root + "/tmp/alias"));
  EXPECT_EQ(plat::Root(), root);
  // No root: board paths are refused, never taken from the host.
  ASSERT_TRUE(plat::SetRoot(""));
  EXPECT_EQ(plat::Path("/etc/passwd"), "");
  EXPECT_EQ(plat::Path("../../../etc/passwd"), "") << "relative ones neither";
  EXPECT_EQ(plat::Path("./boot_proc"), "");
  ASSERT_TRUE(plat::SetRoot(root));
}

} // namespace
