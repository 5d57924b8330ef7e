// A fresh sandbox root for a test: a temporary directory (under $TMPDIR or
// /tmp) made the board root with plat::SetRoot, holding the camera's usual
// folders (dev, mnt/nand, opt/ipnc, proc, sys, tmp, log, sim). Destroying it
// stops the background programs the test started, goes back to the previous
// root and working directory, and removes the whole tree.
//
// test_main gives every test process one such root before the tests run;
// a test that wants a clean root of its own holds a Sandbox (or derives its
// fixture from SandboxTest).
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace korvex_test {

class Sandbox {
public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  bool ok() const { return !root_.empty(); }
  const std::string &root() const { return root_; }

  // Host path of a board path (plat::Path).
  std::string Host(std::string_view boardPath) const;
  // Writes a file at a board path, creating its folders; true on success.
  bool WriteFile(std::string_view boardPath, std::string_view content) const;
  // The whole content of a file at a board path ("" when missing).
  std::string ReadFile(std::string_view boardPath) const;
  bool Exists(std::string_view boardPath) const;
  // Creates a folder (and its parents) at a board path.
  bool MakeDirs(std::string_view boardPath) const;

private:
  std::string root_;
  std::string previousRoot_;
  int previousCwd_ = -1;
};

// Fixture: a fresh sandbox per test.
class SandboxTest : public ::testing::Test {
protected:
  Sandbox sandbox_;
};

// Removes a directory tree without following any link in it.
bool RemoveTree(const std::string &dir);

} // namespace korvex_test
