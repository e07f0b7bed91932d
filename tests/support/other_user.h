#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace hopgate::testing {

// A user other than the test's own, for runs that need one: a port that another program holds
// for itself alone (which root opens all the same), a door user who is not root.
struct OtherUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The user `name` (such as "nobody"), when this process may run processes as them (it is
// root) and the user exists; otherwise nothing, with the reason in `why_not`.
std::optional<OtherUser> other_user(const std::string& name, std::string& why_not);

// Makes the calling process `user`, with the user's own group alone: for a child after fork, before
// it execs. Gives false when a step failed (errno tells which).
bool become(const OtherUser& user);

// Whether `user` may reach `path` for `mode` (R_OK, W_OK, X_OK or'ed, as access(2) takes
// it), asked by a child process that has become the user: empty when so, else the reason,
// naming the directory on the way that stops them, or the file itself.
std::string unreachable_for(const OtherUser& user, const std::string& path, int mode);

// A copy of the program at `program` that `user` can run wherever the test's build is (a
// checkout inside a directory only root may enter, say): the file copied with mode 0755 into a
// new directory under /tmp of mode 0755, removed with the object. A test run as that user runs
// `path()`, or skips with `why_not()` when even the copy cannot be reached.
class ProgramCopy {
 public:
  ProgramCopy(const std::string& program, const OtherUser& user);
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  const std::string& path() const { return path_; }
  // Empty when the user may run the copy; else why not.
  const std::string& why_not() const { return why_not_; }

 private:
  std::string dir_;
  std::string path_;
  std::string why_not_;
};

}  // namespace hopgate::testing
