// The recorder as wl-paste runs it: content on standard input, the clipboard's state in
// CLIPBOARD_STATE, one line on standard error and a non-zero status when it fails.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "crafted_images.hpp"
#include "history_store.hpp"
#include "image_bytes.hpp"
#include "process.hpp"
#include "recorder_fixture.hpp"
#include "scoped_umask.hpp"
#include "sqlite_handles.hpp"
#include "thumbnail_files.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_record::RecorderTest;
using testing_support::ProcessResult;

class RecordProgramTest : public RecorderTest {
 protected:
  ProcessResult run_recorder(const std::string& input,
                             std::optional<std::string> state = std::string("data"),
                             std::vector<std::string> args = {}) const {
    args.insert(args.begin(), TESKPICK_RECORD_BINARY);
    testing_support::SpawnOptions options;
    options.input = input;
    options.environment["CLIPBOARD_STATE"] = std::move(state);
    return testing_support::run(args, options);
  }

  // As on a full disk: the recorder may write at most `kib` KiB to any one file.
  ProcessResult run_with_file_size_limit(const std::string& input, int kib) const {
    testing_support::SpawnOptions options;
    options.input = input;
    options.environment["CLIPBOARD_STATE"] = "data";
    // Ignored, the limit's signal turns into a failing write, as a full disk gives.
    return testing_support::run(
        {"bash", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(kib) + "; exec \"$0\"",
         TESKPICK_RECORD_BINARY},
        options);
  }

  // With standard input closed: reading it at all would fail the run.
  ProcessResult run_clear() const {
    return testing_support::run({"bash", "-c", "exec \"$0\" --clear <&-", TESKPICK_RECORD_BINARY});
  }

  static void expect_one_failure_line(const ProcessResult& result, const std::string& cause) {
    EXPECT_TRUE(result.exited);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_TRUE(result.err.starts_with("teskpick-record: ")) << result.err;
    EXPECT_NE(result.err.find(cause), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(result.out, "");
  }

  // The history as the picker lists it.
  static std::vector<ClipEntry> listing() {
    auto store = HistoryStore::open();
    EXPECT_TRUE(store.has_value());
    return store ? store->recent(200).value_or(std::vector<ClipEntry>{}) : std::vector<ClipEntry>{};
  }

  // The clock's time as the recorder reads it, in whole seconds.
  static std::int64_t clock_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  long long integrity_and_count() const {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(history_db().c_str(), &raw), SQLITE_OK);
    Connection connection(raw);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &statement, nullptr);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok");
    sqlite3_finalize(statement);
    return static_cast<long long>(rows().size());
  }
};

unsigned permission_bits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Under umask 000 the recorder still keeps the history to the user. A data folder that
// others may write in is refused, with one line that says how to put it right and a
// failing status, and nothing is recorded in it or cleared from it.
TEST_F(RecordProgramTest, TheHistoryIsPrivateUnderAnyUmaskAndAnOpenFolderIsRefused) {
  const testing_support::ScopedUmask no_mask(0);
  const auto text = run_recorder("first");
  ASSERT_TRUE(text.exited && text.exit_code == 0) << text.err;
  const auto image = run_recorder(testing_record::kPng);
  ASSERT_TRUE(image.exited && image.exit_code == 0) << image.err;
  const std::string folder = data_home() + "/teskpick";
  EXPECT_EQ(permission_bits(data_home()), 0700u);
  EXPECT_EQ(permission_bits(folder), 0700u);
  EXPECT_EQ(permission_bits(history_db()), 0600u);
  EXPECT_EQ(permission_bits(images()), 0700u);

  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const std::string line = "teskpick-record: refusing to use " + folder +
                           ": it is writable by other users; make it private with: chmod 700 " +
                           folder + "\n";
  const auto refused = run_recorder("second");
  expect_one_failure_line(refused, "refusing to use");
  EXPECT_EQ(refused.err, line);
  const auto clear = run_clear();
  expect_one_failure_line(clear, "refusing to use");
  EXPECT_EQ(clear.err, line);

  EXPECT_EQ(permission_bits(folder), 0777u) << "left as it is";
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(image_files().size(), 1u);
}

TEST_F(RecordProgramTest, RecordsDataAndLeavesOtherStatesAlone) {
  for (const char* state : {"sensitive", "nil", "clear"}) {
    auto result = run_recorder("hunter2", std::string(state));
    EXPECT_TRUE(result.exited && result.exit_code == 0) << state << ": " << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(data_home())) << state << ": nothing is written";
  }

  auto unset = run_recorder("from an older wl-paste", std::nullopt);
  auto data = run_recorder("copied text");
  EXPECT_TRUE(unset.exited && unset.exit_code == 0) << unset.err;
  EXPECT_TRUE(data.exited && data.exit_code == 0) << data.err;
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].content, "copied text");
  EXPECT_EQ(stored[1].content, "from an older wl-paste");
}

// What is not kept for good reason is said on one line; the run still succeeds.
TEST_F(RecordProgramTest, SkippedTextSaysWhyOnOneLine) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> args;
    std::string says;  // empty: recorded
  };
  const Case cases[] = {
      {"latin-1",
       "caf\xe9",
       {},
       "skipped 4 bytes that are neither valid UTF-8 text nor a PNG, JPEG, GIF, WebP or BMP "
       "image"},
      {"beyond the default limit",
       std::string(5242881, 'a'),
       {},
       "skipped a text of 5242881 bytes: more than 5242880 (--max-text-bytes)"},
      {"beyond a chosen limit",
       "12345",
       {"--max-text-bytes", "4"},
       "skipped a text of 5 bytes: more than 4 (--max-text-bytes)"},
      {"at the default limit", std::string(5242880, 'b'), {}, ""},
      {"at a chosen limit", "1234", {"--max-text-bytes=4"}, ""},
  };
  const auto stored = [&] { return fs::exists(history_db()) ? rows().size() : 0; };
  std::size_t recorded = 0;
  for (const auto& [name, input, args, says] : cases) {
    const auto result = run_recorder(input, "data", args);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << name << ": " << result.err;
    EXPECT_EQ(result.err, says.empty() ? "" : "teskpick-record: " + says + "\n") << name;
    if (says.empty()) ++recorded;
    EXPECT_EQ(stored(), recorded) << name;
  }

  const auto refused = run_recorder("text", "data", {"--max-text-bytes", "0"});
  expect_one_failure_line(refused, "--max-text-bytes");
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(stored(), recorded);
}

// A text kept out by a pattern leaves no trace: no row, no file, and only the reason on
// standard error, never the text.
TEST_F(RecordProgramTest, TextPatternsKeepTextsOutWithoutATrace) {
  const std::vector<std::string> options = {"--ignore-text", "^otp [0-9]+$", "--ignore-secrets"};
  struct Case {
    std::string input;
    std::string says;  // empty: recorded
  };
  const Case cases[] = {
      {"otp 481516", "skipped a text that matches --ignore-text '^otp [0-9]+$'"},
      {"export GITHUB_TOKEN=ghp_1234567890abcdefghijABCDEFGHIJ123456",
       "skipped a text that matches --ignore-secrets (a GitHub token)"},
      {"DATABASE_URL=postgres://app:s3cr3t-Pa55@db.example.com/shop",
       "skipped a text that matches --ignore-secrets (a URL with a password)"},
      {"the otp 481516 is not alone on its line", ""},
      {"ghp_ tokens are 40 characters long", ""},
      {"A key file begins with -----BEGIN RSA PRIVATE KEY-----\nand its key.", ""},
  };
  const auto stored = [&] { return fs::exists(history_db()) ? rows().size() : 0; };
  std::size_t recorded = 0;
  for (const auto& [input, says] : cases) {
    const auto result = run_recorder(input, "data", options);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << input << ": " << result.err;
    EXPECT_EQ(result.err, says.empty() ? "" : "teskpick-record: " + says + "\n") << input;
    if (says.empty()) ++recorded;
    ASSERT_EQ(stored(), recorded) << input;
  }
  // An image is no text: the patterns leave it alone.
  EXPECT_EQ(run_recorder(testing_support::black_png({4, 4}), "data", options).exit_code, 0);
  EXPECT_EQ(rows().size(), recorded + 1);
  EXPECT_EQ(image_files().size(), 1u);
}

TEST_F(RecordProgramTest, ABadPatternIsAUsageErrorThatRecordsNothing) {
  const auto result = run_recorder("anything", "data", {"--ignore-text", "([a-z]"});
  expect_one_failure_line(result, "--ignore-text '([a-z]' is not a regular expression: ");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_FALSE(fs::exists(data_home()));
}

// Patterns kept in a private file keep texts out as on the command line, with lines that
// name the file and the line, never the pattern; a file that others can read stops the
// recorder before anything is recorded.
TEST_F(RecordProgramTest, APrivatePatternFileKeepsItsTextsOut) {
  const std::string patterns = temp_ / "patterns";
  std::ofstream(patterns) << "# the vault's master password\r\n\r\ncorrect horse battery\r\n";
  fs::permissions(patterns, fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<std::string> options = {"--ignore-text-file", patterns};

  const auto skipped = run_recorder("correct horse battery staple", "data", options);
  EXPECT_TRUE(skipped.exited && skipped.exit_code == 0) << skipped.err;
  EXPECT_EQ(skipped.err, "teskpick-record: skipped a text that matches --ignore-text-file " +
                             patterns + " (line 3)\n");
  EXPECT_FALSE(fs::exists(history_db()));

  const auto kept = run_recorder("correct horse, wrong battery", "data", options);
  EXPECT_TRUE(kept.exited && kept.exit_code == 0) << kept.err;
  EXPECT_EQ(kept.err, "");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].content, "correct horse, wrong battery");

  fs::permissions(patterns, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  const auto refused = run_recorder("correct horse battery staple", "data", options);
  expect_one_failure_line(refused, "--ignore-text-file " + patterns +
                                       " can be read or written by other users (mode 0644): "
                                       "chmod 600 " +
                                       patterns);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(rows().size(), 1u);
}

// A pattern linear in the text answers over the largest text kept, so the copy is kept.
TEST_F(RecordProgramTest, APlainPatternLetsTheLargestOrdinaryTextThrough) {
  std::string text;
  while (text.size() < 5242880 - 64)
    text += "Minutes of meeting 42, item 7: the budget for 2025.\n";
  const auto result = run_recorder(text, "data", {"--ignore-text", "[a-z]+[0-9]{6}"});
  EXPECT_TRUE(result.exited && result.exit_code == 0) << result.err;
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].content, text);
}

// While paused, every copy is skipped without a word; --resume and the pause's end both
// bring recording back.
TEST_F(RecordProgramTest, APausedRecorderSkipsSilentlyUntilItEnds) {
  const auto run_command = [&](std::vector<std::string> args) {
    args.insert(args.begin(), TESKPICK_RECORD_BINARY);
    return testing_support::run(args, {});
  };
  const auto paused = run_command({"--pause"});
  EXPECT_TRUE(paused.exited && paused.exit_code == 0) << paused.err;
  EXPECT_EQ(paused.out, "paused until resumed\n");
  for (const std::string& input : {std::string("secret"), testing_support::black_png({4, 4})}) {
    const auto skipped = run_recorder(input);
    EXPECT_TRUE(skipped.exited && skipped.exit_code == 0) << skipped.err;
    EXPECT_EQ(skipped.err, "");
  }
  EXPECT_FALSE(fs::exists(data_home())) << "nothing is written while paused";
  EXPECT_EQ(run_command({"--status"}).out, "paused until resumed\n");

  EXPECT_EQ(run_command({"--resume"}).out, "recording\n");
  EXPECT_EQ(run_recorder("after the pause").exit_code, 0);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].content, "after the pause");

  // A pause whose end has passed, as after a suspend over it, counts as none.
  std::ofstream(runtime_dir() + "/teskpick-record.pause")
      << "until " << clock_seconds() - 1 << "\n";
  EXPECT_EQ(run_command({"--status"}).out, "recording\n");
  EXPECT_EQ(run_recorder("the pause has ended").exit_code, 0);
  EXPECT_EQ(rows().size(), 2u);
}

// A password manager clears the clipboard after its time-out: with --forget-cleared the
// entry it had put there goes too, but only that one, only while it is new, and never a
// pinned one.
TEST_F(RecordProgramTest, AClearedClipboardTakesItsEntryAlong) {
  const std::vector<std::string> forget = {"--forget-cleared"};
  const auto copy = [&](const std::string& input, std::optional<std::string> state = "data") {
    const auto result = run_recorder(input, std::move(state), forget);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result.err;
    return result;
  };
  const auto contents = [&] {
    std::vector<std::string> texts;
    for (const auto& row : rows()) texts.push_back(row.content.value_or("(image)"));
    return texts;
  };

  copy("kept");
  copy("hunter2");
  EXPECT_EQ(copy("", "clear").err,
            "teskpick-record: removed the entry that the clipboard was cleared of "
            "(--forget-cleared)\n");
  EXPECT_EQ(contents(), std::vector<std::string>{"kept"});
  EXPECT_EQ(copy("", "clear").err, "") << "a second clearing takes nothing more";
  EXPECT_EQ(contents(), std::vector<std::string>{"kept"});

  // The manager marked its copy: nothing was recorded, and the clearing must not take the
  // user's own copy before it.
  copy("my own copy");
  copy("s3cr3t", "sensitive");
  copy("", "clear");
  EXPECT_EQ(contents(), (std::vector<std::string>{"my own copy", "kept"}));

  // An image goes with its file.
  copy(testing_support::black_png({4, 4}));
  ASSERT_EQ(image_files().size(), 1u);
  copy("", "clear");
  EXPECT_EQ(contents(), (std::vector<std::string>{"my own copy", "kept"}));
  EXPECT_TRUE(image_files().empty());

  // Too old to be a manager's, or pinned: it stays.
  copy("an old copy");
  exec("UPDATE history SET timestamp = timestamp - 121 WHERE content = 'an old copy'");
  copy("", "clear");
  copy("a pinned copy");
  exec("CREATE TABLE IF NOT EXISTS pins (content_hash TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID");
  exec("INSERT INTO pins SELECT content_hash FROM history WHERE content = 'a pinned copy'");
  copy("", "clear");
  EXPECT_EQ(contents().size(), 4u);

  // A longer time, given; and without the option a clearing changes nothing.
  copy("within ten minutes");
  exec("UPDATE history SET timestamp = timestamp - 300");  // every row, so it stays the newest
  EXPECT_EQ(run_recorder("", "clear", {"--forget-cleared", "10m"}).exit_code, 0);
  EXPECT_EQ(contents().size(), 4u);
  copy("no option");
  EXPECT_EQ(run_recorder("", "clear").exit_code, 0);
  EXPECT_EQ(contents().front(), "no option");
  EXPECT_EQ(contents().size(), 5u);
}

TEST_F(RecordProgramTest, TheItemLimitComesFromTheCommandLine) {
  for (const char* text : {"one", "two", "three"}) {
    auto result = run_recorder(text, std::string("data"), {"--max-items", "2"});
    ASSERT_TRUE(result.exited && result.exit_code == 0) << result.err;
  }
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].content, "three");
  EXPECT_EQ(stored[1].content, "two");

  auto refused = run_recorder("four", std::string("data"), {"--max-items", "0"});
  EXPECT_TRUE(refused.exited);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(rows().size(), 2u) << "a usage error records nothing";
}

TEST_F(RecordProgramTest, ALockedDatabaseFailsAfterTheTimeoutWithNothingWritten) {
  ASSERT_TRUE(run_recorder("before").exit_code == 0);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(history_db().c_str(), &raw), SQLITE_OK);
  Connection holder(raw);
  // Another writer holds the write lock: the recorder can read, write its image file
  // and then waits in vain to write its row.
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto result = run_recorder(testing_record::kPng);
  sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  holder.reset();

  expect_one_failure_line(result, "database is locked");
  EXPECT_EQ(integrity_and_count(), 1);
  EXPECT_TRUE(image_files().empty()) << "the new image's file went again";
}

TEST_F(RecordProgramTest, AFullDiskFailsWithNothingHalfWritten) {
  ASSERT_TRUE(run_recorder("before").exit_code == 0);

  // The image file cannot be written whole.
  const std::string large_image = testing_record::kPng + std::string(64 * 1024, '\x7f');
  auto image = run_with_file_size_limit(large_image, 16);
  expect_one_failure_line(image, "cannot write the image file " + images() + "/");
  EXPECT_TRUE(image_files().empty()) << "no temporary file is left";

  // The database cannot grow to hold the text.
  auto text = run_with_file_size_limit(std::string(256 * 1024, 'x'), 64);
  expect_one_failure_line(text, "cannot record the clipboard in " + history_db());
  EXPECT_EQ(integrity_and_count(), 1);

  auto after = run_recorder("after");
  EXPECT_TRUE(after.exited && after.exit_code == 0) << after.err;
  EXPECT_EQ(integrity_and_count(), 2);
}

TEST_F(RecordProgramTest, ClearRemovesEveryEntryWithItsFileAndSaysHowMany) {
  for (const std::string& content :
       {std::string("one"), testing_record::kPng, std::string("two"), testing_record::kBmp}) {
    ASSERT_EQ(run_recorder(content).exit_code, 0);
  }
  ASSERT_EQ(rows().size(), 4u);
  ASSERT_EQ(image_files().size(), 2u);
  std::vector<std::string> thumbnails;
  for (const auto& row : rows()) {
    if (!row.image_path) continue;
    for (auto& path : testing_support::write_thumbnails(cache_home(), *row.image_path)) {
      thumbnails.push_back(std::move(path));
    }
  }

  const std::pair<std::vector<std::string>, std::string> rounds[] = {
      {{}, "teskpick-record: removed 4 entries\n"},
      {{}, "teskpick-record: removed 0 entries\n"},
      {{"three"}, "teskpick-record: removed 1 entry\n"},
  };
  for (const auto& [recorded, said] : rounds) {
    for (const auto& content : recorded) ASSERT_EQ(run_recorder(content).exit_code, 0);
    auto result = run_clear();
    EXPECT_TRUE(result.exited && result.exit_code == 0) << result.err;
    EXPECT_EQ(result.out, said);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(image_files().empty());
  }
  for (const auto& path : thumbnails) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

// A row may name any path. Clearing and trimming take every row, but only the files of
// the recorder's own images folder: nothing a row names elsewhere, however it spells
// the way there, nor that file's thumbnails.
TEST_F(RecordProgramTest, ClearingAndTrimmingRemoveOnlyTheRecordersOwnFiles) {
  const fs::path elsewhere = temp_.path() / "elsewhere";
  struct Removal {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> input;
  };
  const Removal removals[] = {{"clear", {"--clear"}, std::nullopt},
                              {"trim", {"--max-items", "1"}, "copied last"}};
  for (const auto& [name, args, input] : removals) {
    ASSERT_EQ(run_recorder(testing_record::kPng).exit_code, 0) << name;
    const std::string own = rows().at(0).image_path.value_or("");
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, fs::path(images()) / "link");
    const std::vector<std::string> foreign_files{
        elsewhere / "outside.png", elsewhere / "relative.png",
        fs::path(data_home()) / "teskpick/dotdot.png", elsewhere / "linked.png"};
    const std::vector<std::string> foreign_rows{elsewhere / "outside.png", "relative.png",
                                                images() + "/../dotdot.png",
                                                images() + "/link/linked.png"};
    std::vector<std::string> kept_thumbnails;
    for (std::size_t i = 0; i < foreign_files.size(); ++i) {
      std::ofstream(foreign_files[i]) << "someone else's";
      exec("INSERT INTO history (timestamp, mime_type, image_path, content_hash) VALUES (" +
           std::to_string(i + 1) + ", 'image/png', '" + foreign_rows[i] + "', 'f" +
           std::to_string(i) + "')");
      for (auto& path : testing_support::write_thumbnails(cache_home(), foreign_rows[i])) {
        kept_thumbnails.push_back(std::move(path));
      }
    }
    const auto own_thumbnails = testing_support::write_thumbnails(cache_home(), own);

    // From the folder that holds relative.png, which a relative path would reach.
    testing_support::SpawnOptions options;
    options.input = input;
    options.environment["CLIPBOARD_STATE"] = "data";
    std::vector<std::string> command{"bash", "-c", "cd \"$0\" && exec \"$@\"", elsewhere,
                                     TESKPICK_RECORD_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    const auto result = testing_support::run(command, options);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << name << ": " << result.err;

    EXPECT_EQ(rows().size(), input ? 1u : 0u) << name << ": every other row went";
    EXPECT_FALSE(fs::exists(own)) << name;
    for (const auto& path : own_thumbnails) EXPECT_FALSE(fs::exists(path)) << name << " " << path;
    for (const auto& path : foreign_files) EXPECT_TRUE(fs::exists(path)) << name << " " << path;
    for (const auto& path : kept_thumbnails) EXPECT_TRUE(fs::exists(path)) << name << " " << path;

    fs::remove_all(elsewhere);
    fs::remove(fs::path(images()) / "link");
    fs::remove_all(cache_home());
    ASSERT_EQ(run_clear().exit_code, 0);
  }
}

// Two recorders copy the same image while another clears the history and a fourth trims
// it to one entry. Writing a file and its row, and removing rows and their files, are
// each one step for the others: whatever the order, every row's file is there.
TEST_F(RecordProgramTest, RemovingImagesNeverRacesRecordingThem) {
  const std::string image = testing_support::black_png({7, 5});
  const auto recorder = [&](const std::string& input, std::vector<std::string> args = {}) {
    args.insert(args.begin(), TESKPICK_RECORD_BINARY);
    testing_support::SpawnOptions options;
    options.input = input;
    options.environment["CLIPBOARD_STATE"] = "data";
    return testing_support::Process(args, options);
  };
  for (int round = 0; round < 50; ++round) {
    std::vector<testing_support::Process> runs;
    runs.push_back(recorder(image));
    runs.push_back(testing_support::Process(
        {"bash", "-c", "exec \"$0\" --clear <&- >/dev/null", TESKPICK_RECORD_BINARY}));
    runs.push_back(recorder(image));
    runs.push_back(recorder("round " + std::to_string(round), {"--max-items", "1"}));
    for (auto& run : runs) {
      const auto result = run.wait();
      EXPECT_TRUE(result.exited && result.exit_code == 0) << round << ": " << result.err;
    }
    for (const auto& row : rows()) {
      if (row.image_path) {
        EXPECT_TRUE(fs::exists(*row.image_path)) << "round " << round;
      }
    }
  }
}

// What the user pinned in the picker stays: beyond the limit, past its age, when its
// content is copied again, and through --clear (but not --clear --with-pinned).
TEST_F(RecordProgramTest, APinSurvivesTheLimitExpiryACopyAgainAndClearing) {
  ASSERT_EQ(run_recorder("pinned text").exit_code, 0);
  exec(
      "CREATE TABLE IF NOT EXISTS pins (content_hash TEXT PRIMARY KEY NOT NULL) WITHOUT ROWID;"
      "INSERT INTO pins SELECT content_hash FROM history;"
      // Long ago: it would be the first to go by age and by the limit.
      "UPDATE history SET timestamp = 1000;");
  const auto contents = [&] {
    std::vector<std::string> kept;
    for (const auto& row : rows()) kept.push_back(row.content.value_or(""));
    return kept;
  };
  for (const char* copied : {"one", "two", "three"}) {
    ASSERT_EQ(run_recorder(copied, "data", {"--max-items", "1", "--max-age", "1d"}).exit_code, 0);
  }
  EXPECT_EQ(contents(), (std::vector<std::string>{"three", "pinned text"}));

  ASSERT_EQ(run_recorder("pinned text", "data", {"--max-items", "1"}).exit_code, 0);
  ASSERT_EQ(run_recorder("four", "data", {"--max-items", "1"}).exit_code, 0);
  EXPECT_EQ(contents(), (std::vector<std::string>{"four", "pinned text"}))
      << "copied again, it moved up and stayed pinned";

  auto cleared = run_clear();
  EXPECT_EQ(cleared.out, "teskpick-record: removed 1 entry, kept 1 pinned\n");
  EXPECT_EQ(contents(), (std::vector<std::string>{"pinned text"}));
  cleared = testing_support::run(
      {"bash", "-c", "exec \"$0\" --clear --with-pinned <&-", TESKPICK_RECORD_BINARY});
  EXPECT_TRUE(cleared.exited && cleared.exit_code == 0) << cleared.err;
  EXPECT_EQ(cleared.out, "teskpick-record: removed 1 entry\n");
  EXPECT_TRUE(rows().empty());
}

// An unpinned entry past its age goes at the next copy, its image file and thumbnails
// with it.
TEST_F(RecordProgramTest, AnExpiredEntryGoesWithItsFileAndThumbnails) {
  const std::vector<std::string> week{"--max-age", "1w"};
  ASSERT_EQ(run_recorder(testing_support::black_png({4, 3}), "data", week).exit_code, 0);
  ASSERT_EQ(run_recorder("recent", "data", week).exit_code, 0);
  const std::string image = rows().at(1).image_path.value_or("");
  const auto thumbnails = testing_support::write_thumbnails(cache_home(), image);
  // Eight days old; the text is six.
  exec(
      "UPDATE history SET timestamp = strftime('%s', 'now') - 8 * 86400 WHERE image_path IS NOT "
      "NULL; UPDATE history SET timestamp = strftime('%s', 'now') - 6 * 86400 WHERE content = "
      "'recent';");
  ASSERT_EQ(run_recorder("copied now", "data", week).exit_code, 0);

  const auto kept = rows();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].content, "copied now");
  EXPECT_EQ(kept[1].content, "recent");
  EXPECT_FALSE(fs::exists(image));
  for (const auto& path : thumbnails) EXPECT_FALSE(fs::exists(path)) << path;
}

// Thirty copies in a row, as a script or a clipboard tool makes them: each is dated by
// the clock, not pushed ahead of it, and they list in the order they were copied, a
// content copied again on top.
TEST_F(RecordProgramTest, ABurstOfCopiesIsDatedByTheClockInCopyOrder) {
  const std::int64_t before = clock_seconds();
  for (int copy = 1; copy <= 30; ++copy) {
    ASSERT_EQ(run_recorder("copy " + std::to_string(copy)).exit_code, 0);
  }
  ASSERT_EQ(run_recorder("copy 5").exit_code, 0);
  const std::int64_t after = clock_seconds();

  std::vector<std::string> want{"copy 5"};
  for (int copy = 30; copy >= 1; --copy) {
    if (copy != 5) want.push_back("copy " + std::to_string(copy));
  }
  std::vector<std::string> listed;
  for (const auto& entry : listing()) {
    listed.push_back(entry.content.value_or(""));
    EXPECT_GE(entry.timestamp, before) << listed.back();
    EXPECT_LE(entry.timestamp, after) << listed.back();
  }
  EXPECT_EQ(listed, want);
}

// An entry dated ahead of the clock (a clock that once ran ahead, a bad time step) is
// brought back to the clock's time by the next copy, which lists above it: later copies
// neither stay below it nor take its date, which would read "just now" and outlive
// --max-age.
TEST_F(RecordProgramTest, AnEntryFromTheFutureNeitherHoldsBackNorOutlivesLaterCopies) {
  const std::pair<const char*, std::string> futures[] = {
      {"a day ahead", "strftime('%s', 'now') + 86400"},
      {"ten years ahead", "strftime('%s', 'now') + 3653 * 86400"},
      {"the largest timestamp", "9223372036854775807"},
  };
  for (const auto& [name, future] : futures) {
    SCOPED_TRACE(name);
    fs::remove_all(data_home());
    ASSERT_EQ(run_recorder("from the future").exit_code, 0);
    exec("UPDATE history SET timestamp = " + future);

    const std::int64_t before = clock_seconds();
    ASSERT_EQ(run_recorder("copied").exit_code, 0);
    const std::int64_t after = clock_seconds();
    auto listed = listing();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].content, "copied");
    EXPECT_EQ(listed[1].content, "from the future");
    for (const auto& entry : listed) {
      EXPECT_GE(entry.timestamp, before) << *entry.content;
      EXPECT_LE(entry.timestamp, after) << *entry.content;
    }

    // Two days on, every entry is two days older: a maximum age of one day leaves only
    // the copy made now.
    exec("UPDATE history SET timestamp = timestamp - 2 * 86400");
    ASSERT_EQ(run_recorder("two days later", "data", {"--max-age", "1d"}).exit_code, 0);
    listed = listing();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].content, "two days later");
  }
}

TEST_F(RecordProgramTest, ABadDurationIsAUsageError) {
  for (const char* duration : {"7", "7 days", "0h", "-3d", "1y"}) {
    const auto result = run_recorder("text", "data", {"--max-age", duration});
    expect_one_failure_line(result, "--max-age");
    EXPECT_EQ(result.exit_code, 2) << duration;
  }
  EXPECT_FALSE(fs::exists(history_db())) << "nothing recorded";
}

TEST_F(RecordProgramTest, AClearThatCannotHaveTheDatabaseKeepsEveryEntryAndFile) {
  ASSERT_EQ(run_recorder("kept").exit_code, 0);
  ASSERT_EQ(run_recorder(testing_record::kPng).exit_code, 0);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(history_db().c_str(), &raw), SQLITE_OK);
  Connection holder(raw);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto result = run_clear();
  sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  holder.reset();

  expect_one_failure_line(result,
                          "cannot clear the history in " + history_db() + ": database is locked");
  EXPECT_EQ(integrity_and_count(), 2);
  EXPECT_EQ(image_files().size(), 1u);
}

// A backup (sqlite3 .backup) or a database browser left open holds a read transaction
// on the history past the busy time-out: a removal then fails at its commit, and its
// rows come back with the rollback. Their files and thumbnails must still be there, so
// they go only once the rows' removal has committed. Once the reader has gone, the same
// run removes them.
struct HeldUpRemoval {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // what is copied; --clear reads nothing
  bool aged = false;  // the images are eight days old
};

void PrintTo(const HeldUpRemoval& removal, std::ostream* out) { *out << removal.name; }

class HeldUpRemovalTest : public RecordProgramTest,
                          public testing::WithParamInterface<HeldUpRemoval> {};

TEST_P(HeldUpRemovalTest, FailsAndKeepsEveryRowAndFile) {
  const auto& [name, args, input, aged] = GetParam();
  for (std::uint32_t width = 1; width <= 3; ++width) {
    ASSERT_EQ(run_recorder(testing_support::black_png({width, 1})).exit_code, 0);
  }
  if (aged) exec("UPDATE history SET timestamp = timestamp - 8 * 86400");
  std::vector<std::string> files;
  std::vector<std::string> thumbnails;
  for (const auto& row : rows()) {
    files.push_back(row.image_path.value_or(""));
    for (auto& path : testing_support::write_thumbnails(cache_home(), files.back())) {
      thumbnails.push_back(std::move(path));
    }
  }
  ASSERT_EQ(files.size(), 3u);

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(history_db().c_str(), &raw), SQLITE_OK);
  Connection reader(raw);
  ASSERT_EQ(sqlite3_exec(raw, "BEGIN; SELECT count(*) FROM history;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const auto held = run_recorder(input, "data", args);
  sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
  reader.reset();

  expect_one_failure_line(held, "database is locked");
  EXPECT_EQ(integrity_and_count(), 3);
  for (const auto& path : files) EXPECT_TRUE(fs::exists(path)) << path;
  for (const auto& path : thumbnails) EXPECT_TRUE(fs::exists(path)) << path;

  const auto done = run_recorder(input, "data", args);
  EXPECT_TRUE(done.exited && done.exit_code == 0) << done.err;
  EXPECT_EQ(rows().size(), input.empty() ? 0u : 1u);
  EXPECT_TRUE(image_files().empty());
  for (const auto& path : thumbnails) EXPECT_FALSE(fs::exists(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(ClearTrimAndExpiry, HeldUpRemovalTest,
                         testing::Values(HeldUpRemoval{"clear", {"--clear"}, ""},
                                         HeldUpRemoval{"trim", {"--max-items", "1"}, "copied last"},
                                         HeldUpRemoval{
                                             "expiry", {"--max-age", "1d"}, "copied last", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each a few hundred bytes at most, claiming far more pixels than the limits allow or
// not decoding to its end: skipped with a word on why, at little cost.
TEST_F(RecordProgramTest, HostileImagesAreSkippedWithOneLineAndLittleMemory) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string says;
  };
  const std::string cut_off_png = testing_record::kPng.substr(0, 50);
  const Case cases[] = {
      {"PNG of 60000x60000", testing_support::png_claiming(60000, 60000),
       "skipped an image/png of 60000x60000 pixels: more than 100000000 pixels"},
      {"cut-off PNG", cut_off_png, "skipped an image/png that does not decode completely"},
      {"text behind PNG magic",
       std::string(testing_support::kPngSignature) + "not a picture at all\n",
       "skipped an image/png that does not decode completely"},
      {"GIF of 20000x20000", testing_support::gif_claiming(20000, 20000),
       "skipped an image/gif of 20000x20000 pixels"},
      {"cut-off BMP of 20000x20000", testing_support::bmp_claiming(20000, 20000, 1000),
       "skipped an image/bmp of 20000x20000 pixels"},
      {"cut-off BMP", testing_support::bmp_claiming(100, 100, 1000),
       "skipped an image/bmp that does not decode completely"},
      {"GIF of 10000x10000 without pixels",
       testing_support::gif_with_frame(10000, 10000, {0, 0, 10000, 10000, 0}),
       "skipped an image/gif that does not decode completely: it holds no pixel data\n"},
      {"JPEG of 800x800 cut after 2000 bytes", testing_record::noisy_jpeg(800).substr(0, 2000),
       "skipped an image/jpeg that does not decode completely: its rows end early\n"},
  };
  // What the recorder takes before it reads an image at all (a blank text is skipped
  // without touching the disk): the libraries it links, and under AddressSanitizer its own
  // memory, grow that floor; decoding what such an image claims would take gigabytes.
  const long floor_kib = run_recorder("   ").peak_rss_kib;
  for (const auto& [name, bytes, says] : cases) {
    ASSERT_LT(bytes.size(), 2048u) << name;
    const auto result = run_recorder(bytes);
    EXPECT_TRUE(result.exited && result.exit_code == 0) << name << ": " << result.err;
    EXPECT_TRUE(result.err.starts_with("teskpick-record: " + says)) << name << ": " << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << name << ", one line: " << result.err;
    EXPECT_LT(result.peak_rss_kib, floor_kib + testing_record::kImageAllowanceKib)
        << name << ": KiB at the peak, beside " << floor_kib << " for a blank text";
  }
  EXPECT_FALSE(std::filesystem::exists(data_home())) << "no row, no file";

  // A whole PNG is still kept byte for byte.
  const std::string png = testing_support::black_png({640, 480, 8, 6, true});
  const auto kept = run_recorder(png);
  EXPECT_TRUE(kept.exited && kept.exit_code == 0) << kept.err;
  EXPECT_EQ(kept.err, "");
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(read_file(stored[0].image_path.value_or("")), png);
}

// Other programs share the thumbnail cache: a picture of a dropped image would outlive it.
TEST_F(RecordProgramTest, ADroppedImageTakesItsThumbnailsAlong) {
  const std::vector<std::string> limit{"--max-items", "2"};
  ASSERT_EQ(run_recorder(testing_support::black_png({2, 2}), "data", limit).exit_code, 0);
  ASSERT_EQ(run_recorder(testing_support::black_png({3, 3}), "data", limit).exit_code, 0);
  const auto images = rows();
  ASSERT_EQ(images.size(), 2u);
  const std::string newer = images[0].image_path.value_or("");
  const std::string older = images[1].image_path.value_or("");
  const auto older_thumbnails = testing_support::write_thumbnails(cache_home(), older);
  const auto newer_thumbnails = testing_support::write_thumbnails(cache_home(), newer);

  const auto result = run_recorder("copied after the images", "data", limit);
  EXPECT_TRUE(result.exited && result.exit_code == 0) << result.err;
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(older));
  for (const auto& path : older_thumbnails) {
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
  EXPECT_TRUE(std::filesystem::exists(newer));
  for (const auto& path : newer_thumbnails) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

// The watcher's failures before it watches anything: one line each, and nothing written.
TEST_F(RecordProgramTest, AWatcherThatCannotStartSaysWhyOnOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string cause;
    int status;
  };
  const Case cases[] = {
      {{"--watch"}, "cannot connect to the Wayland display", 1},
      {{"--watch", "--primary", "--ignore-text", "(["}, "--ignore-text '([' is not a regular", 2},
      {{"--primary"}, "--primary requires --watch", 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{TESKPICK_RECORD_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    testing_support::SpawnOptions options;
    options.environment["WAYLAND_DISPLAY"] = "wayland-nobody-listens";
    options.environment["WAYLAND_SOCKET"] = std::nullopt;
    const ProcessResult result = testing_support::run(argv, options);
    expect_one_failure_line(result, c.cause);
    EXPECT_EQ(result.exit_code, c.status) << c.cause;
  }
  EXPECT_FALSE(fs::exists(data_home()));
}

TEST_F(RecordProgramTest, HelpIsPrintedAndNothingRecorded) {
  auto result = run_recorder("text", std::string("data"), {"--help"});
  EXPECT_TRUE(result.exited && result.exit_code == 0);
  EXPECT_NE(result.out.find("--max-items"), std::string::npos) << result.out;
  EXPECT_FALSE(std::filesystem::exists(data_home()));
}

}  // namespace
}  // namespace teskpick
