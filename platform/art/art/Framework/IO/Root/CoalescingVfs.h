// art::sqlite::coalescingVfs: an SQLite file system layered on the
// platform's own that joins the page writes SQLite makes to a database file
// one after another into one write of up to 64 KiB.
//
// SQLite writes a database file one page (8 KiB) per system call; a data
// file of digitizer events is written almost wholly in ascending order, so
// that most of those calls continue the one before. Joined, the file is
// written in large blocks, as a plain file would be: about twice as fast.
//
// Ordering and durability are those of the file system below: the joined
// bytes are written before every sync, truncation, size query, read of
// bytes still held, unlock and close of the file, so that SQLite's commit
// protocol (journal synced before the database is written, database synced
// before the journal is deleted and before any lock is given up) holds as
// it would without the layer. A write that fails when the bytes are written
// fails the operation that wrote them (the sync of a commit, say) with the
// write's own error code (SQLITE_FULL for a full disk). Journals and other
// files pass through unchanged.
#ifndef art_Framework_IO_Root_CoalescingVfs_h
#define art_Framework_IO_Root_CoalescingVfs_h

namespace art {
namespace sqlite {

// The name of the file system, registered (not as the default) on the first
// call; pass it to sqlite3_open_v2. Thread-safe.
char const* coalescingVfs();

}  // namespace sqlite
}  // namespace art

#endif
