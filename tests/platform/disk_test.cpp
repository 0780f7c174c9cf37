/*
 * Runs Disk against real folders: masks and listings, the current directory, file operations with
 * their error codes, and above all writes that must leave either the old contents or the new. Each
 * DiskTest case gets a temporary folder of its own, with a Disk that starts in it. A probe given
 * to SetWriteProbe is called with the number of bytes done while a write proceeds, and can fail
 * it, kill the process or change the folder half-way. Conditions that only the system can produce
 * come from a resource limit, another user or private mounts, and where these cannot be had the
 * test skips itself.
 */
#include "platform/disk.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <tuple>

#include <filesystem>
#include <fstream>

#include "tests/rig/rig.h"

namespace kelmo {
namespace {

TEST(WildcardMatch, Table) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    // Letter case is ignored for ASCII but not beyond it, so "é*" misses "É". Each "?" takes
    // exactly one character, which is why "prog.92" fails "*.92?", while "*.*" also takes a name
    // without a dot. "*X" against "axbx" needs a star that can grow again: stopping at the first x
    // leaves "bx" over, so the star has to take "axb".
    const Case cases[] = {
        {"*.92?", "prog.92p", true},   {"*.92?", "PROG.92P", true},  {"*.92?", "prog.92", false},
        {"*.92?", "prog.92pp", false}, {"*.92?", "a.b.92t", true},   {"*.*", "README", true},
        {"*.*", "a.b", true},          {"*", "", true},              {"?", "", false},
        {"a*b*c", "aXXbYYc", true},    {"a*b*c", "aXXbYY", false},   {"*X", "axbx", true},
        {"back*.92b", "Backup1.92B", true}, {"?.txt", "ab.txt", false}, {"", "a", false},
        {"**.92g", "g.92g", true},     {"*.txt", ".txt", true},      {"é*", "É", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WildcardMatch(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
    }
}

class DiskTest : public ::testing::Test {
protected:
    // Writes straight through the stream, not through Disk, so a test can set up or disturb the
    // folder without the code it checks. The stream is closed when the statement ends, so the
    // content is in place on return. Parent folders are not created: "d/inside" needs "d" first.
    void Touch(const std::string& name, const std::string& content = "x") {
        std::ofstream(dir / name) << content;
    }
    test::TempDir dir;
    // Must stay below dir: members are initialized in the order they are declared, and this one
    // reads dir's path.
    Disk disk{dir.path().string()};
};

TEST_F(DiskTest, ListingWithMaskAttributesAndParent) {
    Touch("b.92p", "12345");
    Touch("A.92T");
    Touch("notes.txt");
    Touch(".hidden.92s");
    Touch("locked.92p");
    chmod((dir / "locked.92p").c_str(), 0444);
    ASSERT_TRUE(disk.MakeDirectory("sub"));
    ASSERT_TRUE(disk.MakeDirectory(".cfg"));

    // The mask picks files only: "sub" and ".cfg" do not fit "*.92?" and are listed all the same,
    // while notes.txt drops out.
    const auto list = disk.List(".", "*.92?", FolderEntries::Listed);
    ASSERT_TRUE(list);
    std::vector<std::pair<std::string, int>> got;
    for (const auto& e : *list) got.emplace_back(e.name, e.attributes);
    const bool root = geteuid() == 0;  // root may write any file: nothing is read-only to it
    // The values add up from bits: 0x10 for a folder, 0x20 for a file, 0x02 for a name that starts
    // with a dot, 0x01 for a file this user may not write. So ".cfg" is 0x10 + 0x02 = 0x12, and
    // the locked file 0x20 + 0x01 = 0x21. The parent comes first, then files and folders mixed in
    // name order.
    const std::vector<std::pair<std::string, int>> want = {
        {"..", 0x10},    {".cfg", 0x12},  {".hidden.92s", 0x22}, {"A.92T", 0x20},
        {"b.92p", 0x20}, {"locked.92p", root ? 0x20 : 0x21},     {"sub", 0x10}};
    EXPECT_EQ(got, want);
    EXPECT_EQ((*list)[4].size, 5u);

    const auto files_only = disk.List(".", "*.TXT", FolderEntries::Omitted);
    ASSERT_TRUE(files_only);
    ASSERT_EQ(files_only->size(), 1u);
    EXPECT_EQ((*files_only)[0].name, "notes.txt");
}

TEST_F(DiskTest, RootHasNoParentEntry) {
    // No file fits this mask, so what is left in the list is the folder entries, where a parent
    // would have to show up.
    const auto list = Disk("/").List("/", "*.nothing-matches", FolderEntries::Listed);
    ASSERT_TRUE(list);
    for (const auto& e : *list) EXPECT_NE(e.name, "..");
}

TEST_F(DiskTest, CurrentDirectoryIsTheDisksOwn) {
    ASSERT_TRUE(disk.MakeDirectory("sub"));
    ASSERT_TRUE(disk.ChangeDirectory("sub"));
    EXPECT_EQ(disk.CurrentDirectory(), (dir.path() / "sub").string());
    ASSERT_TRUE(disk.WriteFile("f.bin", {1, 2, 3}, Replace::Allowed));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub" / "f.bin"));
    // Going up must give back the plain path, not one ending in "sub/..", since the text is
    // compared with the folder's own.
    ASSERT_TRUE(disk.ChangeDirectory(".."));
    EXPECT_EQ(disk.CurrentDirectory(), dir.path().string());
    // A failed change leaves the current directory as it was, so later relative names still lead
    // to the same place.
    EXPECT_FALSE(disk.ChangeDirectory("missing"));
    EXPECT_EQ(disk.CurrentDirectory(), dir.path().string());
}

TEST_F(DiskTest, FileOperations) {
    ASSERT_TRUE(disk.WriteFile("a.92p", {9, 8, 7}, Replace::Allowed));
    EXPECT_EQ(disk.ReadFile("a.92p"), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(disk.ReadFile("missing"), std::nullopt);
    ASSERT_TRUE(disk.WriteFile("b.92p", {1}, Replace::Allowed));
    EXPECT_FALSE(disk.Rename("a.92p", "b.92p")) << "a rename must not replace a file";
    EXPECT_EQ(disk.ReadFile("b.92p"), (std::vector<uint8_t>{1}));
    EXPECT_TRUE(disk.Rename("a.92p", "c.92p"));
    EXPECT_TRUE(disk.DeleteFile("c.92p"));
    EXPECT_FALSE(disk.Exists("c.92p"));
    ASSERT_TRUE(disk.MakeDirectory("d"));
    EXPECT_FALSE(disk.DeleteFile("d"));
    EXPECT_TRUE(disk.RemoveDirectory("d"));
    // An unknown free space becomes 0 here and fails the check just as a full disk would.
    EXPECT_GT(disk.FreeSpace(".").value_or(0), 0u);
}

TEST_F(DiskTest, FailedOperationsSayWhy) {
    Touch("file");
    Touch("other");
    ASSERT_TRUE(disk.MakeDirectory("d"));
    Touch("d/inside");
    // The operations run only in the loop below, one after another on the same folder. Each has to
    // fail without changing anything, or the cases after it would start from another state; the
    // checks after the loop confirm that the files and the current directory are untouched.
    const struct {
        const char* what;
        std::function<DiskStatus()> operation;
        int error;
    } cases[] = {
        {"enter a missing folder", [&] { return disk.ChangeDirectory("missing"); }, ENOENT},
        {"enter a file", [&] { return disk.ChangeDirectory("file"); }, ENOTDIR},
        {"make a folder that exists", [&] { return disk.MakeDirectory("d"); }, EEXIST},
        {"remove a folder that holds a file", [&] { return disk.RemoveDirectory("d"); }, ENOTEMPTY},
        {"remove a file as a folder", [&] { return disk.RemoveDirectory("file"); }, ENOTDIR},
        {"delete a folder as a file", [&] { return disk.DeleteFile("d"); }, EISDIR},
        {"delete a missing file", [&] { return disk.DeleteFile("missing"); }, ENOENT},
        {"rename onto a file", [&] { return disk.Rename("file", "other"); }, EEXIST},
        {"rename onto a folder", [&] { return disk.Rename("file", "d"); }, EEXIST},
        {"rename a missing file", [&] { return disk.Rename("missing", "new"); }, ENOENT},
    };
    for (const auto& c : cases) {
        const DiskStatus status = c.operation();
        EXPECT_EQ(status.error, c.error) << c.what << ": " << status.Reason();
    }
    EXPECT_EQ(DiskStatus{EEXIST}.Reason(), "File exists");
    EXPECT_EQ(disk.ReadFile("other"), (std::vector<uint8_t>{'x'})) << "nothing was replaced";
    EXPECT_TRUE(disk.Exists("d/inside"));
    EXPECT_EQ(disk.CurrentDirectory(), dir.path().string());
}

TEST_F(DiskTest, TheStartOfAFile) {
    Touch("long", std::string(100, 'a'));
    Touch("short", "abc");
    Touch("empty", "");
    EXPECT_EQ(disk.ReadFileStart("long", 58), std::vector<uint8_t>(58, 'a'));
    EXPECT_EQ(disk.ReadFileStart("short", 58), (std::vector<uint8_t>{'a', 'b', 'c'}));
    // An empty file gives an empty vector and a missing one nullopt, so a caller can tell the two
    // apart. A file shorter than the count is no error: the three bytes of "short" come back
    // alone.
    EXPECT_EQ(disk.ReadFileStart("empty", 58), std::vector<uint8_t>{});
    EXPECT_EQ(disk.ReadFileStart("missing", 58), std::nullopt);
}

// A folder that may be entered but not read lists nothing and says why.
TEST_F(DiskTest, AFolderThatCannotBeReadSaysWhy) {
    ASSERT_TRUE(disk.MakeDirectory("locked"));
    Touch("locked/hidden.92p");
    // Others may pass through the temporary folder (the x bits of 0711) to reach "locked" inside
    // it. There 0311 allows entering but not reading. Both modes are set before the change of
    // user, since only the owner or root may change them.
    chmod(dir.path().c_str(), 0711);
    chmod((dir / "locked").c_str(), 0311);
    // Root is not held back by mode bits, so the refusal can only be seen as an ordinary user.
    const test::OrdinaryUser user;
    if (!user.Active()) GTEST_SKIP() << "permissions cannot be made to apply here";
    const Listing listing = disk.ReadListing("locked", "*", FolderEntries::Listed);
    EXPECT_EQ(listing.status.error, EACCES);
    EXPECT_TRUE(listing.entries.empty());
    // List reduces the failure to nullopt; ReadListing is the call that keeps the reason.
    EXPECT_EQ(disk.List("locked", "*", FolderEntries::Listed), std::nullopt);
    EXPECT_TRUE(disk.ChangeDirectory("locked"));
    EXPECT_EQ(disk.CurrentDirectory(), dir / "locked");
}

TEST_F(DiskTest, HomeFolderComesFromTheEnvironment) {
    const char* home = std::getenv("HOME");
    // A missing HOME variable counts as an empty home folder, not as an error.
    EXPECT_EQ(disk.HomeDirectory(), home != nullptr ? home : "");
    disk.SetHomeDirectory("/home/ann");
    EXPECT_EQ(disk.HomeDirectory(), "/home/ann");
}

// Files may grow to 1000 bytes only while it lives: a write past that fails as on a full disk.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write return an error that the code under test can handle.
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        // Only the soft limit goes down. The hard one stays, because a process without privileges
        // could not raise it again in the destructor.
        small.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        // The limit goes back first, so there is no moment when the small limit applies while the
        // signal is deadly again.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(DiskTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    ASSERT_TRUE(disk.WriteFile("keep.92p", {1, 2}, Replace::Allowed));
    EXPECT_FALSE(disk.WriteFile("no-such-folder/x.92p", {3}, Replace::Allowed));
    {
        // The limit covers the whole process, so it is confined to this block. The 5000 bytes pass
        // the 1000 allowed, and the write fails part of the way through.
        FileSizeLimit full_disk;
        EXPECT_FALSE(disk.WriteFile("keep.92p", std::vector<uint8_t>(5000, 7), Replace::Allowed));
    }
    // /dev/null exists but is a device. Replacing it by rename would put an ordinary file in its
    // place, which root would be able to do.
    EXPECT_FALSE(Disk("/dev").WriteFile("null", {1}, Replace::Allowed))
        << "only regular files are written";
    EXPECT_EQ(disk.ReadFile("keep.92p"), (std::vector<uint8_t>{1, 2}));
    const auto list = disk.List(".", "*", FolderEntries::Omitted);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 1u);
}

// A listing that fails counts as 0, so a caller that expects exactly one entry fails then too.
// Folders are not counted.
size_t EntriesIn(const Disk& disk) {
    const auto list = disk.List(".", "*", FolderEntries::Omitted);
    return list ? list->size() : 0;
}

TEST_F(DiskTest, AFailedWriteSaysWhyAndKeepsTheOldFile) {
    ASSERT_TRUE(disk.WriteFile("keep.92g", {1, 2}, Replace::Allowed));
    struct Case {
        int error;
        size_t fail_after;  // bytes written before the disk fails
    };
    for (const Case c : {Case{ENOSPC, 0}, Case{EIO, 16384}, Case{EDQUOT, 32768}}) {
        // A probe returns 0 to let the write go on, or the error it is to fail with. With
        // fail_after 0 the very first call fails; with 16384 the calls below that count pass. The
        // 40000 bytes lie above the largest threshold, 32768. The case is captured by value
        // because the probe stays in disk after this round's c is gone.
        disk.SetWriteProbe([c](size_t done) { return done >= c.fail_after ? c.error : 0; });
        const WriteResult result =
            disk.WriteFile("keep.92g", std::vector<uint8_t>(40000, 7), Replace::Allowed);
        EXPECT_FALSE(result) << c.error;
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.Reason(), std::strerror(c.error));
        EXPECT_EQ(disk.ReadFile("keep.92g"), (std::vector<uint8_t>{1, 2})) << c.error;
        EXPECT_EQ(EntriesIn(disk), 1u) << "no temporary file is left behind";
    }
    // An empty probe takes the old one away; otherwise the next write would meet the last case's
    // probe again.
    disk.SetWriteProbe({});
    EXPECT_TRUE(disk.WriteFile("keep.92g", {3}, Replace::Allowed));
    EXPECT_EQ(disk.ReadFile("keep.92g"), (std::vector<uint8_t>{3}));
    ASSERT_TRUE(disk.MakeDirectory("folder"));
    EXPECT_EQ(disk.WriteFile("folder", {1}, Replace::Allowed).error, EISDIR);
}

// The names in the folder as the system lists them, the write's temporaries among them.
std::vector<std::string> RawNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    // The iterator promises no order, and callers compare whole vectors or take the first element.
    std::sort(names.begin(), names.end());
    return names;
}

// The program dies (SIGKILL) in the middle of the write: the file keeps its old contents, the
// listing never shows the temporary it left, and the next write in the folder removes it.
TEST_F(DiskTest, AWriteKilledHalfWayLeavesTheOldFileAndTheNextWriteCleansUp) {
    ASSERT_TRUE(disk.WriteFile("keep.92g", {1, 2}, Replace::Allowed));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, the probe exists in the child's copy of disk alone, so the parent
        // can write normally later. SIGKILL cannot be caught: no destructor or cleanup code runs,
        // just as when the program is killed from outside. The kill comes at the first call with
        // at least 50000 of the 100000 bytes done.
        disk.SetWriteProbe([](size_t done) {
            if (done >= 50000) raise(SIGKILL);
            return 0;
        });
        static_cast<void>(
            disk.WriteFile("keep.92g", std::vector<uint8_t>(100000, 7), Replace::Allowed));
        // Reached only if the probe never fired; the parent then sees a normal exit and fails at
        // WIFSIGNALED. _exit also keeps the child from running on into the fixture's destructor
        // and the remaining tests.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(disk.ReadFile("keep.92g"), (std::vector<uint8_t>{1, 2}));
    const std::vector<std::string> left = RawNames(dir.path());
    ASSERT_EQ(left.size(), 2u) << "the killed write left its temporary";
    // The dot sorts before "k", so the temporary is the first name. Only its length is compared, 7
    // + 6 + 5 = 18 characters, because the six in the middle differ from write to write.
    EXPECT_EQ(left[0].size(), std::string_view(".kelmo-XXXXXX.part").size()) << left[0];
    const auto listed = disk.List(".", "*.*", FolderEntries::Omitted);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().name, "keep.92g");
    // The name is a different one on purpose: the cleanup covers the folder, not just leftovers of
    // the same file.
    ASSERT_TRUE(disk.WriteFile("other.92p", {3}, Replace::Never));
    EXPECT_EQ(RawNames(dir.path()), (std::vector<std::string>{"keep.92g", "other.92p"}));
}

// The temporary of a write under way is held: another write in the folder leaves it alone.
TEST_F(DiskTest, AWriteUnderWayKeepsItsTemporaryWhileAnotherWriteCleansUp) {
    size_t temporaries_seen = 0;
    disk.SetWriteProbe([&](size_t done) {
        if (done == 0) {
            // A second Disk writes in the same folder while the first write is open. It has no
            // probe of its own, so this lambda is not entered again.
            EXPECT_TRUE(Disk(dir.path().string()).WriteFile("beside.92p", {1}, Replace::Never));
            // At this point the folder holds beside.92p and the temporary of main.92g, which does
            // not exist yet under its own name: 2 - 1 = 1.
            temporaries_seen = RawNames(dir.path()).size() - 1;
        }
        return 0;
    });
    ASSERT_TRUE(disk.WriteFile("main.92g", std::vector<uint8_t>(20000, 7), Replace::Never));
    EXPECT_EQ(temporaries_seen, 1u);
    EXPECT_EQ(disk.ReadFile("main.92g"), std::vector<uint8_t>(20000, 7));
    EXPECT_EQ(RawNames(dir.path()), (std::vector<std::string>{"beside.92p", "main.92g"}));
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
    // path that cannot be examined gives 0, which none of the expected modes equals.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file is replaced only when that was asked for, even one that appears during the write, and
// then keeps its permission bits; a new one gets the umask's.
TEST_F(DiskTest, AWriteReplacesOnlyWhenAskedAndKeepsTheFilesMode) {
    ASSERT_TRUE(disk.WriteFile("keep.92b", {1}, Replace::Never));
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // umask of 022 the new file must have 0666 & ~022 = 0644.
    const mode_t umask_now = umask(0);
    umask(umask_now);
    EXPECT_EQ(ModeOf(dir / "keep.92b"), 0666 & ~umask_now);
    EXPECT_EQ(disk.WriteFile("keep.92b", {2}, Replace::Never).error, EEXIST);
    // A link counts as an existing name even when its target is missing. A check that followed the
    // link would find nothing and let the write through.
    std::filesystem::create_symlink("nowhere", dir / "dangling.92b");
    EXPECT_EQ(disk.WriteFile("dangling.92b", {2}, Replace::Never).error, EEXIST);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.92b"));
    disk.SetWriteProbe([&](size_t done) {
        // The file appears after the write has begun, so a check at the start alone would miss it;
        // putting the finished file in place must itself refuse an existing name.
        if (done == 0) Touch("late.92b", "theirs");
        return 0;
    });
    EXPECT_EQ(disk.WriteFile("late.92b", {3}, Replace::Never).error, EEXIST);
    EXPECT_EQ(disk.ReadFile("late.92b"), (std::vector<uint8_t>{'t', 'h', 'e', 'i', 'r', 's'}));
    disk.SetWriteProbe({});
    // Three different modes, so that at most one could match what the umask gives a new file by
    // chance.
    for (const mode_t mode : {0600, 0640, 0604}) {
        chmod((dir / "keep.92b").c_str(), mode);
        ASSERT_TRUE(disk.WriteFile("keep.92b", {4}, Replace::Allowed));
        EXPECT_EQ(ModeOf(dir / "keep.92b"), mode);
    }
    EXPECT_EQ(disk.ReadFile("keep.92b"), (std::vector<uint8_t>{4}));
    EXPECT_EQ(RawNames(dir.path()),
              (std::vector<std::string>{"dangling.92b", "keep.92b", "late.92b"}));
}

// A link to a file on another folder (a stick, a share) keeps leading there.
TEST_F(DiskTest, AFileBehindALinkIsReplacedThroughIt) {
    ASSERT_TRUE(disk.MakeDirectory("stick"));
    Touch("stick/backup.92b", "old");
    std::filesystem::create_symlink("stick/backup.92b", dir / "backup.92b");
    EXPECT_EQ(disk.WriteFile("backup.92b", {1}, Replace::Never).error, EEXIST);
    // Renaming a new file onto the link's name would replace the link and leave the old backup on
    // the stick. The link has to be followed first and its target replaced.
    ASSERT_TRUE(disk.WriteFile("backup.92b", {2}, Replace::Allowed));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "backup.92b"));
    EXPECT_EQ(disk.ReadFile("stick/backup.92b"), (std::vector<uint8_t>{2}));
    EXPECT_EQ(RawNames(dir.path() / "stick"), std::vector<std::string>{"backup.92b"});
}

TEST_F(DiskTest, AReplacedFileKeepsItsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    constexpr uid_t kOther = 65534;
    Touch("theirs.92g", "old");
    ASSERT_EQ(chown((dir / "theirs.92g").c_str(), kOther, kOther), 0);
    chmod((dir / "theirs.92g").c_str(), 0640);
    // Root does this write, so a newly created file would belong to root; the old owner, group and
    // mode have to be carried over to it.
    ASSERT_TRUE(disk.WriteFile("theirs.92g", {5}, Replace::Allowed));
    struct stat st {};
    ASSERT_EQ(stat((dir / "theirs.92g").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_gid, kOther);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The folder's write right would let the file be replaced: the file's own is what counts.
TEST_F(DiskTest, AFileThisUserMayNotWriteIsNotReplaced) {
    Touch("locked.92g", "old");
    chmod((dir / "locked.92g").c_str(), 0444);
    // With 0777 on the folder anyone may create and rename files in it, so the refusal can come
    // only from the file's own 0444.
    chmod(dir.path().c_str(), 0777);
    const test::OrdinaryUser user;
    if (!user.Active()) GTEST_SKIP() << "permissions cannot be made to apply here";
    const WriteResult result = disk.WriteFile("locked.92g", {1}, Replace::Allowed);
    EXPECT_EQ(result.error, EACCES);
    EXPECT_EQ(result.Reason(), "Permission denied");
    EXPECT_EQ(disk.ReadFile("locked.92g"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(RawNames(dir.path()), std::vector<std::string>{"locked.92g"});
}

// A link that cannot be followed is an entry of the folder all the same, with its reason, and
// the folder counts as read.
TEST_F(DiskTest, EntriesThatCannotBeFollowedAreListedWithTheirReason) {
    Touch("a.92g");
    std::filesystem::create_symlink("loop.92g", dir / "loop.92g");
    std::filesystem::create_symlink("nowhere", dir / "gone.92p");
    std::filesystem::create_symlink("nowhere", dir / "gone.txt");
    const Listing listing = disk.ReadListing(".", "*.92?", FolderEntries::Listed);
    EXPECT_TRUE(listing.status) << listing.status.Reason();
    std::vector<std::tuple<std::string, int, uint8_t>> got;
    for (const DirEntry& e : listing.entries) got.emplace_back(e.name, e.unreachable, e.attributes);
    // Loop.92g points to itself and gives ELOOP, gone.92p points nowhere and gives ENOENT; 0 means
    // the entry could be reached. Both broken links are listed as plain files, 0x20, and the mask
    // still applies to them: gone.txt is absent.
    const std::vector<std::tuple<std::string, int, uint8_t>> want = {
        {"..", 0, 0x10}, {"a.92g", 0, 0x20}, {"gone.92p", ENOENT, 0x20}, {"loop.92g", ELOOP, 0x20}};
    EXPECT_EQ(got, want);
}

// The temporary's name is short and its own: every name the system takes can be written.
TEST_F(DiskTest, TheLongestNamesAreWritten) {
    // 255 bytes is the longest name here. A temporary named after the file plus an ending would
    // not fit: 250 and the five characters of ".part" still make 255, but one more is too many.
    // Each name is written twice, once as a new file and once as a replacement.
    for (const size_t length : {243u, 250u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".92g";
        ASSERT_TRUE(disk.WriteFile(name, {1}, Replace::Never)) << length;
        ASSERT_TRUE(disk.WriteFile(name, {2}, Replace::Allowed)) << length;
        EXPECT_EQ(disk.ReadFile(name), (std::vector<uint8_t>{2})) << length;
    }
    EXPECT_EQ(disk.WriteFile(std::string(256, 'n'), {1}, Replace::Never).error, ENAMETOOLONG);
    EXPECT_EQ(RawNames(dir.path()).size(), 3u);
}

// Runs `body` in a child of its own with a private view of the mounts; its answer is "" when
// all went well, "skip: ..." when the system allows no private mounts, or what went wrong.
std::string InPrivateMounts(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Root may open a mount namespace directly; another user gets the right to do so only
        // inside a new user namespace. Marking every mount private then keeps what the body mounts
        // from spreading to the rest of the system, and it all vanishes with the child, so nothing
        // has to be unmounted.
        const bool isolated = (geteuid() == 0 ? unshare(CLONE_NEWNS) == 0
                                              : unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) &&
                              mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        // The body returns text because a failed expectation in the child would be recorded only
        // in the child's memory.
        const std::string answer = isolated ? body() : "skip: no private mounts here";
        static_cast<void>(write(fds[1], answer.data(), answer.size()));
        _exit(0);
    }
    // The parent has to close its writing end, or the read below would never see the end of the
    // pipe.
    close(fds[1]);
    std::string answer;
    char chunk[256];
    // Reads to the end before waiting for the child: the other way round, a child blocked on a
    // full pipe would never exit.
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, n);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return answer;
}

// A real small file system that fills up, then goes read-only.
TEST_F(DiskTest, FullAndReadOnlyFileSystems) {
    const std::string mnt = dir / "mnt";
    ASSERT_TRUE(disk.MakeDirectory("mnt"));
    const std::string answer = InPrivateMounts([&]() -> std::string {
        // The file system holds 64 KB, so the 200000 bytes below cannot fit, while the two bytes
        // of the old file do.
        if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) return "skip: no tmpfs";
        Disk small(mnt);
        if (!small.WriteFile("old.92g", {1, 2}, Replace::Allowed)) return "the first write failed";
        const WriteResult full =
            small.WriteFile("old.92g", std::vector<uint8_t>(200000, 7), Replace::Allowed);
        if (full.error != ENOSPC) return "full disk: " + full.Reason();
        if (EntriesIn(small) != 1) return "the temporary file was left on the full disk";
        // Remounts the same file system, so the old file is still there for the last two checks.
        if (mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return "skip: no read-only remount";
        }
        const WriteResult read_only = small.WriteFile("old.92g", {3}, Replace::Allowed);
        if (read_only.error != EROFS) return "read-only: " + read_only.Reason();
        if (small.ReadFile("old.92g") != std::vector<uint8_t>{1, 2}) return "the old file changed";
        return "";
    });
    if (answer.starts_with("skip")) GTEST_SKIP() << answer;
    EXPECT_EQ(answer, "");
}

// Only regular files are read, each up to its reader's limit: nothing in a file's place can
// block the program (a pipe with no writer) or feed it without end (a link to /dev/zero).
TEST_F(DiskTest, ReadsOnlyRegularFilesUpToTheLimit) {
    Touch("five", "12345");
    // Opening a pipe with no writer for blocking reads would wait forever, so a mistake here shows
    // as a test that hangs.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::filesystem::create_symlink("loop", dir / "loop");
    ASSERT_TRUE(disk.MakeDirectory("folder"));
    struct Case {
        const char* name;
        uint64_t limit;
        ReadFailure failure;
        std::string text;
    };
    // The limit is inclusive: five bytes pass with 5 and fail with 4. A path that runs through a
    // file, "five/under", counts as missing, not as a system error. The limit for "zero" is large,
    // so the refusal has to come from the kind of file and not from its size.
    const Case cases[] = {
        {"five", 5, ReadFailure::kNone, ""},
        {"five", 4, ReadFailure::kTooLarge, "larger than 4 bytes"},
        {"missing", 5, ReadFailure::kMissing, "not found"},
        {"five/under", 5, ReadFailure::kMissing, "not found"},
        {"pipe", 5, ReadFailure::kNotRegular, "not a regular file"},
        {"zero", 1u << 30, ReadFailure::kNotRegular, "not a regular file"},
        {"folder", 5, ReadFailure::kNotRegular, "not a regular file"},
        {"loop", 5, ReadFailure::kSystem, "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        const FileRead read = disk.ReadLimited(c.name, c.limit);
        EXPECT_EQ(read.failure, c.failure) << c.name;
        EXPECT_EQ(ReadFailureText(read), c.text) << c.name;
        EXPECT_EQ(read.bytes.size(), c.failure == ReadFailure::kNone ? 5u : 0u) << c.name;
    }
    EXPECT_EQ(disk.ReadFile("pipe"), std::nullopt);
    EXPECT_EQ(disk.ReadFileStart("pipe", 4), std::nullopt) << "a probe never waits on a pipe";
    EXPECT_EQ(disk.ReadFileStart("five", 4), (std::vector<uint8_t>{0x31, 0x32, 0x33, 0x34}));
}

}  // namespace
}  // namespace kelmo
