/*
 * Runs the reading functions against real files, a folder, named pipes, a device and a pipe, and
 * compares the text, the error code and the exact message. A table covers the outcomes of
 * whole-file reads; separate tests cover a pipe that needs a concurrent writer and a bare
 * descriptor. Each test that needs paths makes its own temporary folder.
 */
#include "file/ReadFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "support/TempFolder.h"

namespace sprout {
namespace {

using testing::TempFolder;
using testing::writeFile;

// What readFile throws, or nothing with the text read.
struct Outcome {
  std::string text;
  std::error_code code;
  std::string what;
};

// Turns the exception into a value, so that successes and failures fit one table; any other
// exception type escapes and fails the test.
Outcome read(const std::string& path, std::size_t maxBytes, FileKinds kinds) {
  try {
    return {readFile(path, maxBytes, kinds), {}, ""};
  } catch (const std::system_error& error) {
    return {"", error.code(), error.what()};
  }
}

TEST(ReadFileTest, ReadsWholeOrSaysWhyInOneLine) {
  const TempFolder folder("read_file_test");
  // Nine bytes: a limit of 9 accepts it, as 9 > 9 - 0 is false, and a limit of 8 refuses it.
  const std::string text = "{a:ab;}a\n";
  writeFile(folder.path("rules"), text);
  writeFile(folder.path("empty"), "");
  // A folder passes the check of kinds and opens; it is the read that fails, hence "cannot read"
  // in its case.
  ASSERT_EQ(::mkdir(folder.path("folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(folder.path("fifo").c_str(), 0600), 0);
  const std::error_code kNone;
  const std::error_code kTooLarge = ReadRefusal::kTooLarge;
  const std::error_code kNotRegular = ReadRefusal::kNotRegular;
  // Gives codes in the generic category, the one readFile uses for errno; equality compares the
  // category as well as the number.
  const auto errc = [](std::errc e) { return std::make_error_code(e); };
  const struct {
    const char* name;
    std::string path;
    std::size_t maxBytes;
    FileKinds kinds;
    std::string text;
    std::error_code code;
    std::string what;
  } cases[] = {
      {"a file", "rules", kNoLimit, FileKinds::kAny, text, kNone, ""},
      {"at the limit", "rules", text.size(), FileKinds::kRegular, text, kNone,
       ""},
      {"an empty file", "empty", 0, FileKinds::kRegular, "", kNone, ""},
      {"over the limit", "rules", text.size() - 1, FileKinds::kAny, "",
       kTooLarge, "cannot read '%': it is larger than the limit"},
      {"missing", "none", kNoLimit, FileKinds::kAny, "",
       errc(std::errc::no_such_file_or_directory),
       "cannot open '%': No such file or directory"},
      {"a folder", "folder", kNoLimit, FileKinds::kRegular, "",
       errc(std::errc::is_a_directory), "cannot read '%': Is a directory"},
      // Refused at once: without a writer, opening it would wait for one.
      {"a named pipe", "fifo", kNoLimit, FileKinds::kRegular, "", kNotRegular,
       "cannot open '%': it is not a regular file"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.path(c.path);
    const Outcome got = read(path, c.maxBytes, c.kinds);
    std::string what = c.what;
    // The folder's path is known only at run time, so '%' in an expected message stands for it.
    if (const auto at = what.find('%'); at != std::string::npos) {
      what.replace(at, 1, path);
    }
    EXPECT_EQ(got.text, c.text) << c.name;
    EXPECT_EQ(got.code, c.code) << c.name;
    EXPECT_EQ(got.what, what) << c.name;
  }
  // A device is no document either, however readable.
  EXPECT_EQ(read("/dev/null", kNoLimit, FileKinds::kRegular).code, kNotRegular);
  // The device reports its end at the first read, so this succeeds with empty text.
  EXPECT_EQ(read("/dev/null", kNoLimit, FileKinds::kAny).code, kNone);
}

TEST(ReadFileTest, AnyKindReadsANamedPipeToItsEnd) {
  const TempFolder folder("read_file_test");
  const std::string path = folder.path("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // More than one read's worth, so that the reads are joined.
  const std::string text(std::size_t{200} * 1024, 'a');
  // Opening either end of a named pipe waits for the other, so writer and reader need separate
  // threads.
  std::thread writer([&] { writeFile(path, text); });
  const Outcome got = read(path, kNoLimit, FileKinds::kAny);
  writer.join();
  EXPECT_EQ(got.code, std::error_code());
  EXPECT_EQ(got.text, text);
}

TEST(ReadFileTest, ReadsADescriptorUnderItsName) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Three bytes fit in the pipe's own buffer, so this does not wait for a reader.
  ASSERT_EQ(::write(ends[1], "abc", 3), 3);
  ::close(ends[1]);
  try {
    readDescriptor(ends[0], "standard input", 2);
    ADD_FAILURE() << "three bytes read under a limit of two";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::error_code(ReadRefusal::kTooLarge));
    EXPECT_STREQ(error.what(),
                 "cannot read standard input: it is larger than the limit");
  }
  ::close(ends[0]);
  // No descriptor is -1, so the first read fails.
  EXPECT_THROW(readDescriptor(-1, "nothing", kNoLimit), std::system_error);
}

}  // namespace
}  // namespace sprout
