// The clipboard history in history.db, shared with the program that records the
// clipboard. Opened for a single use and dropped at once; used by one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "clip_entry.hpp"
#include "entry_format.hpp"
#include "entry_summary.hpp"
#include "new_entry.hpp"
#include "read_transaction.hpp"
#include "sqlite_handles.hpp"
#include "store_error.hpp"
#include "write_transaction.hpp"

namespace teskpick {

// The data directory joined with "teskpick"; /root/.local/share/teskpick when there is
// neither a data nor a home directory.
std::string history_dir();
std::string history_dir_for(const std::optional<std::string>& data_home);

struct ClearResult {
  std::int64_t removed = 0;  // rows
  std::int64_t kept = 0;     // pinned rows left in place
  // The image paths of the removed rows. Their files are the caller's to remove once the
  // transaction has committed (remove_unnamed_images).
  std::vector<std::string> image_paths;
};

class HistoryStore {
 public:
  // Creates the directory (mode 0700, whatever the umask), the file (mode 0600) and the
  // schema as needed. An existing directory or file loses its group and other rights; its
  // owner's rights are left alone. A place of the history that is not the user's alone
  // (a directory others may write in, anything of another user's, a link at history.db
  // or at the images folder) is refused before anything is read or written: UnsafePlace.
  // What the connection deletes is overwritten in the file, not merely let go: a copied
  // secret that is removed leaves no readable trace in history.db.
  static std::expected<HistoryStore, StoreError> open();
  // The same, with `busy_timeout` in place of the 5 s that a statement otherwise waits for
  // a history that another connection holds locked before it fails with SQLITE_BUSY.
  static std::expected<HistoryStore, StoreError> open(std::chrono::milliseconds busy_timeout);

  // The content hashes of the pinned entries (pins.hpp); none when nothing was ever
  // pinned.
  std::expected<std::unordered_set<std::string>, StoreError> pinned();

  // The pinned entries, newest first, rows that do not fit an entry left out as in
  // recent(): with the newest entries they make what the picker lists, so that a pin
  // keeps an entry in sight however many newer ones came.
  std::expected<std::vector<ClipEntry>, StoreError> pinned_entries();

  // Pins or unpins the entry with this content hash, in a statement of its own. Only an
  // entry in the history is pinned: NoRow when none has this hash (another program
  // trimmed, expired or deleted it), and nothing is written. Unpinning needs no entry.
  std::expected<void, StoreError> set_pinned(const std::string& content_hash, bool pinned);

  // The newest entries, newest first, from the newest `limit` rows: by timestamp, then by
  // id, so that the copies of one second list in the order they came. A row whose columns
  // do not fit an entry (a storage class its field does not take, text that is not
  // UTF-8) is left out; a failure of the statement itself fails the whole listing.
  std::expected<std::vector<ClipEntry>, StoreError> recent(std::int64_t limit);

  // For a program that holds entries already and reads only what it lacks: each read of
  // a listing inside one read transaction, so that they agree with each other.
  std::expected<ReadTransaction, StoreError> begin_read();

  // The newest `limit` rows as summaries (entry_summary.hpp), newest first, and of rows
  // of the same second the later recorded first. No content is read: the cost does not
  // grow with the texts' sizes. Rows that do not fit are left out, as in recent().
  std::expected<std::vector<EntrySummary>, StoreError> recent_summaries(std::int64_t limit);

  // The pinned rows as summaries, in no set order.
  std::expected<std::vector<EntrySummary>, StoreError> pinned_summaries();

  // For each of `content_hashes`, the id of the row that has it, if any: a lookup in the
  // hashes' own index each, which reads nothing of the row.
  std::expected<std::vector<std::optional<std::int64_t>>, StoreError> ids_with_hashes(
      const std::vector<std::string>& content_hashes);

  // The whole entries of the rows with these ids, in the order of `ids`. An id that no
  // row has is left out, and so is a row that does not fit an entry, as in recent().
  std::expected<std::vector<ClipEntry>, StoreError> entries_with_ids(
      const std::vector<std::int64_t>& ids);

  // Removes the row with this id, and its pin; then the image file it named goes with its
  // thumbnails when it is one of the recorder's own and no row names it any more
  // (remove_unnamed_images). The file goes only once the row's removal has committed, so
  // a failed delete never leaves a row without its file. An id that no row has succeeds.
  std::expected<void, StoreError> delete_entry(std::int64_t id);

  // delete_entry for a store opened with a short busy time-out, whose caller cannot wait
  // longer on a locked history and tries again later. The row goes, and its files as
  // far as remove_unnamed_images could settle them; the paths it returns, which another
  // connection's lock alone kept from being settled (it took the history in the moment
  // between the row's commit and the files' turn), are returned, for the caller to
  // settle with remove_unnamed_images later. A later delete of the same id finds no row
  // and names no file: these paths are the only trace of them.
  std::expected<std::vector<std::string>, StoreError> delete_entry_unsettled(std::int64_t id);

  // What a password manager's clearing of the clipboard takes along: the newest entry, and
  // only while it is the one `content_hash` names, was recorded after `recorded_after`
  // (seconds since the epoch) and is not pinned. Whether it went; its image file goes as
  // delete_entry's does.
  std::expected<bool, StoreError> forget_newest(const std::string& content_hash,
                                                std::int64_t recorded_after);

  // The same for a watcher that knows which copy was cleared: the entry `content_hash`
  // names, newest or not, while it was recorded after `recorded_after` and is not
  // pinned. Whether it went; its image file goes as delete_entry's does.
  std::expected<bool, StoreError> forget_entry(const std::string& content_hash,
                                               std::int64_t recorded_after);

  // The one write transaction of a recording or a clearing (BEGIN IMMEDIATE): it holds
  // the write lock until it is committed or rolled back, so that what the caller does to
  // image files meanwhile (writing a new one; removing dropped ones, in a transaction of
  // their own after the commit) is one step with the rows for every other writer. Rolled
  // back unless committed (commit).
  std::expected<WriteTransaction, StoreError> begin_write();

  // The recorder's write, inside `transaction`: a new row dated `now` on top of the
  // history. A row with the same content_hash gives way to it (its pin stays; a pin
  // without a row does not carry over), and rows dated after `now` are brought back to
  // `now`, below the new row's higher id: a clock that once ran ahead holds no later copy
  // down and lends it no date. Then the oldest unpinned rows are deleted until at most
  // `max_items` unpinned rows are left: pinned rows are neither counted nor dropped. A
  // file that the replaced row named and the new one does not is reported with theirs.
  // Nothing of it stays unless the transaction commits.
  std::expected<RecordResult, StoreError> record(const WriteTransaction& transaction,
                                                 const NewEntry& entry, std::int64_t now,
                                                 std::int64_t max_items);

  // Keeps `formats` beside the row `entry_id`, inside `transaction` (as a rule the one
  // that recorded the row), in their order. They go wherever the row goes, whichever
  // program removes it. The formats table is made here when it is missing; an empty list
  // writes and makes nothing. A name that no program could ask for (empty, or holding a
  // line break or a NUL) is left out, and a format left without a name with it. NoRow
  // when no row has the id, and nothing is written: formats of no entry would stay for
  // good.
  std::expected<void, StoreError> add_formats(const WriteTransaction& transaction,
                                              std::int64_t entry_id,
                                              const std::vector<EntryFormat>& formats);

  // The formats kept beside the row `entry_id`, in the order they were added; none for
  // an entry recorded without them, or by a recorder that kept none. A format whose
  // columns do not fit fails the read: the rest would not be the copy as it was.
  std::expected<std::vector<EntryFormat>, StoreError> formats(std::int64_t entry_id);

  // Removes every unpinned row older than `before` (a timestamp), inside `transaction`;
  // the image paths they named.
  std::expected<std::vector<std::string>, StoreError> expire(const WriteTransaction& transaction,
                                                             std::int64_t before);

  // Removes every row, inside `transaction`; pinned rows stay unless `with_pinned`, which
  // takes their pins along too.
  std::expected<ClearResult, StoreError> clear(const WriteTransaction& transaction,
                                               bool with_pinned = false);

  // Whether any row names `path` as its image file. Inside a write transaction, so the
  // answer holds until it ends. Read through an index of the image paths, made here
  // when it is missing (a rowid lookup instead of reading every row, texts and all).
  std::expected<bool, StoreError> names_image(const WriteTransaction& transaction,
                                              const std::string& path);

 private:
  HistoryStore(Connection connection, bool has_pins_table, bool has_formats_table)
      : connection_(std::move(connection)),
        has_pins_table_(has_pins_table),
        has_formats_table_(has_formats_table) {}

  // The pins table, made on a write path unless open() found it there (pins.hpp).
  // Neither program ever drops it: once there, it stays.
  std::expected<void, StoreError> ensure_pins_table();

  // The formats table and the trigger that deletes a row's formats with it, made on the
  // first write of formats unless open() found both there. Once there, they stay.
  std::expected<void, StoreError> ensure_formats_table();

  // Whichever of forget_newest and forget_entry: the unpinned row of `content_hash`
  // recorded after `recorded_after`, where `which_row` (SQL on the history table) holds.
  std::expected<bool, StoreError> forget(const std::string& content_hash,
                                         std::int64_t recorded_after, const char* which_row);

  Connection connection_;
  bool has_pins_table_ = false;
  bool has_formats_table_ = false;
};

}  // namespace teskpick
