/*
 * Checks how parts are written to and read from real paths: what is left on disk after a failed
 * write, what a successful write keeps, and which reason is reported when the system refuses. The
 * fixture gives each test an empty folder and lists what it holds, so a stray temporary file is
 * noticed. A full disk is imitated by lowering the file size limit of the process for a short
 * scope.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qdkernel.h"
#include "tests/support/builders.h"
#include "tests/support/models.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::StrEq;

// A folder of its own for each test.
class FilesOnDisk : public testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs that run at the same time apart. The folder is
    // emptied first, since an earlier run that was cut short may have left files under the same
    // number.
    folder_ = fs::path(testing::TempDir()) / ("files_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string PathOf(const std::string& name) const { return folder_ / name; }

  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(folder_))
      names.push_back(file.path().filename());
    // A directory iterator gives its entries in no set order, so the names are sorted before they
    // are compared.
    std::ranges::sort(names);
    return names;
  }

  static std::string BytesOf(const std::string& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  fs::path folder_;
};

QK_ERROR_sf_t LastError() {
  QK_LOGICAL_t was_error = QK_LOGICAL_false;
  QK_ERROR_sf_t error{};
  QK_THREAD_ask_last_error(&was_error, &error);
  return error;
}

// Lets no file of this process grow past `n_bytes`, for as long as it lives. A write past it fails
// as on a full disk, with EFBIG, rather than ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t n_bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // The signal is ignored before the limit is lowered. Its default action would end the process
    // at the first write past the limit, and only when it is ignored does the write return an
    // error.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Only the soft limit is lowered. A process without privileges can raise it again up to the
    // hard limit, which the destructor relies on.
    limit.rlim_cur = n_bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // A copy would restore the old limit when it is destroyed, while the first object is still meant
  // to hold the lower one.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    // The limit goes back first, so the signal has no cause to arrive once its old handler is in
    // place.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
};

TEST_F(FilesOnDisk, AFailedWriteLeavesTheOldFileAndNoOther) {
  const Tag block = MakeBlock(0.01);
  const std::string old_bytes = "the file that was here";
  Write(PathOf("part.qx"), old_bytes);
  // The block must need more than the 1000 bytes allowed below, or the write would succeed and the
  // test would prove nothing.
  ASSERT_GT(TextOf(block).size(), 1000);
  QK_ERROR_code_t code = QK_ERROR_none;
  {
    // The limit lasts for this block only, so the checks that follow run under the usual one.
    const FileSizeLimit limit(1000);
    code = QK_PART_transmit(1, &block, PathOf("part.qx").c_str(), nullptr);
  }
  EXPECT_EQ(code, QK_ERROR_bad_file);
  EXPECT_THAT(LastError().detail, StrEq("File too large"));
  EXPECT_EQ(BytesOf(PathOf("part.qx")), old_bytes);
  // Anything the write put in the folder before it failed must have been removed.
  EXPECT_THAT(FilesInFolder(), ElementsAre("part.qx"));
}

TEST_F(FilesOnDisk, AWholeWriteReplacesTheFileAndKeepsItsPermissions) {
  const Tag block = MakeBlock(0.01);
  Write(PathOf("part.qx"), "the file that was here");
  fs::permissions(PathOf("part.qx"), fs::perms::owner_read | fs::perms::owner_write);
  // The write goes through the link. It must replace the file the link points to and leave the
  // link itself a link, and the file must keep its permissions for the owner alone.
  fs::create_symlink("part.qx", PathOf("link.qx"));
  ASSERT_OK(QK_PART_transmit(1, &block, PathOf("link.qx").c_str(), nullptr));
  EXPECT_EQ(BytesOf(PathOf("part.qx")), TextOf(block));
  EXPECT_TRUE(fs::is_symlink(PathOf("link.qx")));
  EXPECT_EQ(fs::status(PathOf("part.qx")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_THAT(FilesInFolder(), ElementsAre("link.qx", "part.qx"));
}

TEST_F(FilesOnDisk, WhatCannotBeReadOrWrittenIsRefusedWithTheSystemsReason) {
  const Tag block = MakeBlock(0.01);
  fs::create_directory(PathOf("folder.qx"));
  const struct {
    const char* name;
    bool write;
    const char* reason;
  } kCases[] = {
      {"absent.qx", false, "No such file or directory"},
      {"folder.qx", false, "Is a directory"},
      {"no/such/folder.qx", true, "No such file or directory"},
      {"folder.qx", true, "Is a directory"},
  };
  for (const auto& [name, write, reason] : kCases) {
    SCOPED_TRACE(name);
    int count = 0;
    Tag* parts = nullptr;
    const QK_ERROR_code_t code = write ? QK_PART_transmit(1, &block, PathOf(name).c_str(), nullptr)
                                       : QK_PART_receive(PathOf(name).c_str(), &count, &parts);
    EXPECT_EQ(code, QK_ERROR_bad_file);
    EXPECT_THAT(LastError().detail, StrEq(reason));
    // The failure comes from the system and not from the contents, so there is no line to name and
    // the number stays 0.
    EXPECT_EQ(LastError().line, 0);
    EXPECT_EQ(count, 0);
  }
  // The refused writes must leave nothing behind, neither a temporary file nor the missing folders
  // of the third path.
  EXPECT_THAT(FilesInFolder(), ElementsAre("folder.qx"));
}

}  // namespace
}  // namespace support
