// The history's places are the user's alone: made private whatever the umask, tightened
// when an earlier version left them readable by others, and refused, untouched, when
// another user could write there or put a link in place of history.db.
#include "private_place.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <variant>

#include "history_store.hpp"
#include "scoped_env.hpp"
#include "scoped_umask.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using testing_store::record_and_commit;
using testing_store::StoreTest;

// Both are plain numbers passed to judge_place as values, so neither needs to be an account on the
// machine. They must differ from each other and from 0, which the table uses for root.
constexpr uid_t kUser = 1000;
constexpr uid_t kOther = 1001;

// Uses lstat, so a link reports its own bits and not those of its target. The mask 07777 keeps the
// sticky, setuid and setgid bits along with the usual nine. A failed lstat fails the test but does
// not end it, and the zeroed struct then gives 0.
unsigned permission_bits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A missing or unreadable file gives the same empty string as an empty one, so compare the result
// only with text that is not empty.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every name below `folder`, links not followed.
std::vector<std::string> names_below(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The iterator does not enter linked folders unless told to. With `error` passed in, a folder
  // that cannot be opened gives an empty list instead of an exception.
  for (const auto& item : fs::recursive_directory_iterator(folder, error)) {
    names.push_back(fs::relative(item.path(), folder).string());
  }
  // Directory order is unspecified, and two listings can be compared only once both are sorted.
  std::ranges::sort(names);
  return names;
}

// The rows that break several rules at once fix the order of the checks. A link is reported before
// its owner ("another user's link" is Link), and the owner before the kind ("another user's FIFO"
// is OtherOwner, not NotAFile). For the user's own folder, write bits for group or others refuse
// it: 0775 & 022 is 020. Other bits for them only tighten it: 0755 & 022 is 0, but 0755 & 077 is
// 055. A file is tightened even at 0666.
TEST(JudgePlace, OnlyTheUsersOwnUnlinkedPlacesOfTheRightKind) {
  using enum PlaceFault;
  const struct {
    const char* name;
    mode_t mode;
    uid_t owner;
    PlaceKind wanted;
    // Holds either the use or the fault, so one comparison also catches a refusal where a use was
    // due, and the reverse.
    std::expected<PlaceUse, PlaceFault> verdict;
  } cases[] = {
      {"private folder", S_IFDIR | 0700, kUser, PlaceKind::Folder, PlaceUse::AsItIs},
      {"read-only folder", S_IFDIR | 0500, kUser, PlaceKind::Folder, PlaceUse::AsItIs},
      {"folder of umask 022", S_IFDIR | 0755, kUser, PlaceKind::Folder, PlaceUse::Tightened},
      {"folder others may enter", S_IFDIR | 0701, kUser, PlaceKind::Folder, PlaceUse::Tightened},
      {"folder of umask 000", S_IFDIR | 0777, kUser, PlaceKind::Folder,
       std::unexpected(OpenToOthers)},
      {"folder of umask 002", S_IFDIR | 0775, kUser, PlaceKind::Folder,
       std::unexpected(OpenToOthers)},
      {"folder others write in", S_IFDIR | 0702, kUser, PlaceKind::Folder,
       std::unexpected(OpenToOthers)},
      {"sticky folder like /tmp", S_IFDIR | 01777, kUser, PlaceKind::Folder,
       std::unexpected(OpenToOthers)},
      {"another user's private folder", S_IFDIR | 0700, kOther, PlaceKind::Folder,
       std::unexpected(OtherOwner)},
      {"root's folder", S_IFDIR | 0755, 0, PlaceKind::Folder, std::unexpected(OtherOwner)},
      {"link to a folder", S_IFLNK | 0777, kUser, PlaceKind::Folder, std::unexpected(Link)},
      {"another user's link", S_IFLNK | 0777, kOther, PlaceKind::Folder, std::unexpected(Link)},
      {"file for a folder", S_IFREG | 0600, kUser, PlaceKind::Folder, std::unexpected(NotAFolder)},
      {"private file", S_IFREG | 0600, kUser, PlaceKind::File, PlaceUse::AsItIs},
      {"read-only file", S_IFREG | 0400, kUser, PlaceKind::File, PlaceUse::AsItIs},
      {"file of umask 022", S_IFREG | 0644, kUser, PlaceKind::File, PlaceUse::Tightened},
      {"file of umask 000", S_IFREG | 0666, kUser, PlaceKind::File, PlaceUse::Tightened},
      {"another user's file", S_IFREG | 0600, kOther, PlaceKind::File, std::unexpected(OtherOwner)},
      {"link to a file", S_IFLNK | 0777, kUser, PlaceKind::File, std::unexpected(Link)},
      {"another user's link to a file", S_IFLNK | 0777, kOther, PlaceKind::File,
       std::unexpected(Link)},
      {"folder for a file", S_IFDIR | 0700, kUser, PlaceKind::File, std::unexpected(NotAFile)},
      {"FIFO for a file", S_IFIFO | 0600, kUser, PlaceKind::File, std::unexpected(NotAFile)},
      {"another user's FIFO", S_IFIFO | 0666, kOther, PlaceKind::File, std::unexpected(OtherOwner)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_place(kUser, c.mode, c.owner, c.wanted), c.verdict) << c.name;
  }
  // Root gets no special treatment either way: owner 0 is refused for kUser above and accepted
  // here, because what counts is that owner and user are the same.
  EXPECT_EQ(judge_place(0, S_IFDIR | 0700, 0, PlaceKind::Folder), PlaceUse::AsItIs)
      << "root's own folder, for root";
}

// The path stands twice in a line that offers a command: as it is in the sentence, and quoted for
// the shell in the command. Quotes appear only where the path needs them, so
// /h/teskpick/history.db stays bare and the path with a space gets single quotes. A single quote
// inside is written by closing the quotes, adding an escaped quote and opening them again: it's
// becomes 'it'\''s'.
TEST(RefusalLine, NamesThePlaceAndTheWayOut) {
  using enum PlaceFault;
  const struct {
    UnsafePlace place;
    std::string line;
  } cases[] = {
      {{"/h/.local/share/teskpick", OpenToOthers},
       "refusing to use /h/.local/share/teskpick: it is writable by other users; make it "
       "private with: chmod 700 /h/.local/share/teskpick"},
      {{"/h/my data/teskpick", OpenToOthers},
       "refusing to use /h/my data/teskpick: it is writable by other users; make it private "
       "with: chmod 700 '/h/my data/teskpick'"},
      {{"/h/it's/teskpick", OpenToOthers},
       "refusing to use /h/it's/teskpick: it is writable by other users; make it private with: "
       "chmod 700 '/h/it'\\''s/teskpick'"},
      {{"/h/teskpick", OtherOwner},
       "refusing to use /h/teskpick: it belongs to another user; move it away to have a "
       "private one made"},
      {{"/h/teskpick/history.db", Link},
       "refusing to use /h/teskpick/history.db: it is a symbolic link; remove the link (rm "
       "/h/teskpick/history.db) to have a private one made"},
      {{"/h/teskpick", NotAFolder},
       "refusing to use /h/teskpick: it is not a folder; move it away to have a private one "
       "made"},
      {{"/h/teskpick/history.db", NotAFile},
       "refusing to use /h/teskpick/history.db: it is not a regular file; move it away to have "
       "a private one made"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal_line(c.place), c.line);
}

// A new data folder is the user's alone whatever the umask, and so are the folders above
// it that had to be made with it.
TEST(PrivateFolder, IsMadePrivateWhateverTheUmask) {
  // Under mask 0 a folder made with the default mode would come out as 0777, and under 0022 as
  // 0755. Only 0077 would hide a missing explicit mode.
  for (const mode_t mask : {0000, 0022, 0077}) {
    // The trace prints the mask in decimal: 0022 shows as 18 and 0077 as 63.
    SCOPED_TRACE(mask);
    // Each mask needs a new, empty place: a folder left by the pass before would be found there,
    // not made.
    testing_support::TempDir temp;
    testing_support::ScopedEnv env;
    env.set("XDG_DATA_HOME", temp / "data");
    const std::string folder = temp / "data/teskpick";
    {
      // The umask belongs to the whole process, so the block holds nothing but the opening of the
      // store. The bits are read after it, when the store is closed too.
      const testing_support::ScopedUmask umask(mask);
      auto store = HistoryStore::open();
      ASSERT_TRUE(store.has_value());
    }
    EXPECT_EQ(permission_bits(temp / "data"), 0700u);
    EXPECT_EQ(permission_bits(folder), 0700u);
    EXPECT_EQ(permission_bits(folder + "/history.db"), 0600u);
  }
}

// Folders that earlier versions made under the usual umasks: tightened without a word,
// and used as before.
TEST_F(StoreTest, AFolderOfTheUsersOwnThatOthersMayReadIsTightenedAndUsed) {
  // None of these modes lets others write, which would mean refusal. 0700 is the control that
  // needs no change.
  for (const mode_t mode : {0755, 0750, 0711, 0700}) {
    SCOPED_TRACE(mode);
    // Without this the second pass would find the folders already tightened, and CREATE TABLE kept
    // would fail on the table from the first.
    fs::remove_all(directory());
    fs::create_directories(directory());
    // create_directories is subject to the umask, so only chmod gives exactly the mode under test.
    ASSERT_EQ(::chmod(directory().c_str(), mode), 0);
    exec("CREATE TABLE kept (x); INSERT INTO kept VALUES (1);");
    fs::create_directory(directory() + "/images");
    ASSERT_EQ(::chmod((directory() + "/images").c_str(), mode), 0);

    auto store = HistoryStore::open();
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE(record_and_commit(*store, {"text/plain", "hello", std::nullopt, "h1"}, 1, 10));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(permission_bits(directory()), 0700u);
    EXPECT_EQ(permission_bits(directory() + "/images"), 0700u);
    EXPECT_EQ(permission_bits(database_path()), 0600u);
  }
}

// A folder that the user reaches through a link of their own is theirs as long as what it
// leads to is, and so is a history below a linked home folder (/home is a link to
// /var/home on some systems).
TEST_F(StoreTest, TheDataFolderAndTheFoldersAboveItMayBeLinksOfTheUsers) {
  const std::string real = temp_ / "elsewhere";
  fs::create_directories(real);
  // Looser than 0700 on purpose, so that the check of `real` below shows the tightening reaching
  // the link's target.
  ASSERT_EQ(::chmod(real.c_str(), 0755), 0);
  // Only the parent is made: creating the link fails if its parent is missing or its own name is
  // taken.
  fs::create_directories(temp_ / "data");
  fs::create_directory_symlink(real, directory());
  auto store = HistoryStore::open();
  ASSERT_TRUE(store.has_value());
  ASSERT_TRUE(record_and_commit(*store, {"text/plain", "hello", std::nullopt, "h1"}, 1, 10));
  EXPECT_TRUE(fs::is_regular_file(real + "/history.db"));
  EXPECT_EQ(permission_bits(real), 0700u);

  // Here the link lies above the data folder, and teskpick does not exist yet. The store has to
  // make it through home, and it is then looked for under var/home.
  fs::create_directories(temp_ / "var/home/data");
  fs::create_directory_symlink(temp_ / "var/home", temp_ / "home");
  env_.set("XDG_DATA_HOME", temp_ / "home/data");
  auto below_a_link = HistoryStore::open();
  ASSERT_TRUE(below_a_link.has_value());
  EXPECT_TRUE(record_and_commit(*below_a_link, {"text/plain", "hi", std::nullopt, "h2"}, 1, 10));
  EXPECT_TRUE(fs::is_regular_file(temp_ / "var/home/data/teskpick/history.db"));
}

// What another user could have arranged (or the user by mistake) in place of the history:
// refused, with nothing read, made, written or changed there.
struct RefusedPlace {
  // Also becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // Arranges the places below `temp` (the data folder is temp/data/teskpick).
  std::function<void(const fs::path& temp)> arrange;
  const char* refused;  // below temp
  PlaceFault fault;
};

// GoogleTest finds this by the type's namespace and prints the name on a failure. Otherwise it
// would print the struct's raw bytes.
void PrintTo(const RefusedPlace& place, std::ostream* out) { *out << place.name; }

// The chmod sets the exact mode, free of the umask and with the sticky bit if asked for. Parents
// made on the way keep the umask's mode.
void make_folder(const fs::path& path, mode_t mode) {
  fs::create_directories(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// StoreTest is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in testing::Test a second time.
class RefusedPlaces : public StoreTest, public testing::WithParamInterface<RefusedPlace> {};

TEST_P(RefusedPlaces, AreNeitherReadNorWrittenAndSayWhy) {
  const RefusedPlace& place = GetParam();
  write(temp_ / "theirs", "another user's file");
  place.arrange(temp_.path());
  // Taken after the arranging and before the open, so that any difference later comes from the
  // open alone.
  const auto before = names_below(temp_.path());
  const unsigned mode = permission_bits(temp_ / place.refused);

  auto store = HistoryStore::open();
  ASSERT_FALSE(store.has_value());
  // Null when the open failed for another cause, such as an SQLite error, which must not pass for
  // a refusal.
  const auto* refused = std::get_if<UnsafePlace>(&store.error().cause);
  ASSERT_NE(refused, nullptr);
  // The place named is the one below the data folder, even when the fault lies behind a link: for
  // the shared folder it is data/teskpick, not shared.
  EXPECT_EQ(*refused, (UnsafePlace{temp_ / place.refused, place.fault}));

  EXPECT_EQ(names_below(temp_.path()), before) << "nothing made";
  EXPECT_EQ(permission_bits(temp_ / place.refused), mode) << "nothing changed";
  EXPECT_EQ(file_text(temp_ / "theirs"), "another user's file");
  EXPECT_FALSE(fs::exists(temp_ / "missing")) << "a link's missing target is not made";
}

INSTANTIATE_TEST_SUITE_P(
    Places, RefusedPlaces,
    testing::Values(
        RefusedPlace{"data_folder_of_umask_000",
                     [](const fs::path& temp) { make_folder(temp / "data/teskpick", 0777); },
                     "data/teskpick", PlaceFault::OpenToOthers},
        RefusedPlace{"data_folder_of_umask_002_with_a_history",
                     [](const fs::path& temp) {
                       make_folder(temp / "data/teskpick", 0775);
                       write(temp / "data/teskpick/history.db", "");
                     },
                     "data/teskpick", PlaceFault::OpenToOthers},
        RefusedPlace{"data_folder_linked_to_a_shared_folder",
                     [](const fs::path& temp) {
                       // The data folder itself may be a link, so its target is judged, and the
                       // fault is OpenToOthers, not Link. The sticky bit does not excuse the write
                       // bits.
                       make_folder(temp / "shared", 01777);
                       fs::create_directories(temp / "data");
                       fs::create_directory_symlink(temp / "shared", temp / "data/teskpick");
                     },
                     "data/teskpick", PlaceFault::OpenToOthers},
        RefusedPlace{"data_folder_that_is_a_file",
                     [](const fs::path& temp) {
                       fs::create_directories(temp / "data");
                       write(temp / "data/teskpick", "");
                     },
                     "data/teskpick", PlaceFault::NotAFolder},
        RefusedPlace{"history_linked_to_another_users_file",
                     [](const fs::path& temp) {
                       // The folder is private here and in the cases below that do the same, so
                       // the refusal can only come from what lies inside it.
                       make_folder(temp / "data/teskpick", 0700);
                       fs::create_symlink(temp / "theirs", temp / "data/teskpick/history.db");
                     },
                     "data/teskpick/history.db", PlaceFault::Link},
        RefusedPlace{"history_linked_to_a_file_yet_to_be_made",
                     [](const fs::path& temp) {
                       make_folder(temp / "data/teskpick", 0700);
                       // Opening a dangling link with permission to create would make its target,
                       // so the link has to be noticed before any such open.
                       fs::create_symlink(temp / "missing", temp / "data/teskpick/history.db");
                     },
                     "data/teskpick/history.db", PlaceFault::Link},
        RefusedPlace{"journal_linked_to_another_users_file",
                     [](const fs::path& temp) {
                       // There is no history.db here, and the test allows no new names. The files
                       // SQLite keeps beside the database must therefore be judged before the
                       // database is made.
                       make_folder(temp / "data/teskpick", 0700);
                       fs::create_symlink(temp / "missing",
                                          temp / "data/teskpick/history.db-journal");
                     },
                     "data/teskpick/history.db-journal", PlaceFault::Link},
        RefusedPlace{"wal_linked_to_another_users_file",
                     [](const fs::path& temp) {
                       make_folder(temp / "data/teskpick", 0700);
                       fs::create_symlink(temp / "theirs", temp / "data/teskpick/history.db-wal");
                     },
                     "data/teskpick/history.db-wal", PlaceFault::Link},
        RefusedPlace{"history_that_is_a_fifo",
                     [](const fs::path& temp) {
                       make_folder(temp / "data/teskpick", 0700);
                       // Opening a FIFO just to read waits for a writer, so its kind has to be
                       // known before it is opened that way.
                       ASSERT_EQ(::mkfifo((temp / "data/teskpick/history.db").c_str(), 0600), 0);
                     },
                     "data/teskpick/history.db", PlaceFault::NotAFile},
        RefusedPlace{"images_folder_linked_elsewhere",
                     [](const fs::path& temp) {
                       make_folder(temp / "data/teskpick", 0700);
                       // Private and the user's own, and still refused: unlike the data folder,
                       // the images folder may not be a link at all.
                       make_folder(temp / "their-images", 0700);
                       fs::create_directory_symlink(temp / "their-images",
                                                    temp / "data/teskpick/images");
                     },
                     "data/teskpick/images", PlaceFault::Link},
        RefusedPlace{"images_folder_of_umask_000",
                     [](const fs::path& temp) {
                       make_folder(temp / "data/teskpick/images", 0777);
                       // make_folder left teskpick with the umask's mode. Under umask 000 that
                       // would be 0777, and the refusal would name teskpick instead of images.
                       ASSERT_EQ(::chmod((temp / "data/teskpick").c_str(), 0700), 0);
                     },
                     "data/teskpick/images", PlaceFault::OpenToOthers}),
    [](const testing::TestParamInfo<RefusedPlace>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace teskpick
