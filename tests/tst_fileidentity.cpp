// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Removing a file only while its name still stands for the file that was looked at.

#include "files/fileidentity.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

bool writeText(const char *path, const QByteArray &text)
{
    // Without O_CREAT a missing file is an error rather than a new file.
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The text has to go in one write, as the kernel accepts an ID map only whole; a short write
    // therefore counts as failure.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

// A mount namespace of this process's own (through a user namespace unless root), so a folder
// can be made read-only without reaching the rest of the machine. Only while one thread runs.
bool enterPrivateMountNamespace()
{
    // Read before unshare(): in a new user namespace these calls give the overflow IDs until a map
    // is written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // Root first tries a mount namespace alone. Any other user, or a root that is refused, goes
    // through a user namespace, which grants the right to mount inside it.
    if (uid != 0 || ::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // An unprivileged process may write its gid_map only after giving up setgroups(), so this
        // comes first. Its result is not looked at: where it was needed and failed, the gid_map
        // write fails in turn.
        writeText("/proc/self/setgroups", "deny");
        // Inside ID, outside ID, count: for user 1000 the line "0 1000 1" makes that one user root
        // within the namespace.
        if (!writeText("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !writeText("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return false;
    }
    // The new namespace starts with copies of the old mounts, which may still be shared; made
    // private, they pass no later mount on to the rest of the machine.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

class tst_FileIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void removesOnlyTheSameFile_data();
    void removesOnlyTheSameFile();
    void readOnlyFolderGivesItsReason();

private:
    // Set once in initTestCase(). When false, the read-only test is skipped and the others still
    // run, as they mount nothing.
    bool privateMounts = false;
};

void tst_FileIdentity::initTestCase()
{
    // Before anything starts a thread.
    privateMounts = enterPrivateMountNamespace();
}

void tst_FileIdentity::removesOnlyTheSameFile_data()
{
    QTest::addColumn<QString>("change"); // what happens between the look and the removal
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("remains"); // something still has the name afterwards
    QTest::addColumn<int>("error");
    QTest::newRow("nothing") << "none" << int(RemoveOutcome::Removed) << false << 0;
    QTest::newRow("another file moved over it")
            << "moved over" << int(RemoveOutcome::Changed) << true << 0;
    QTest::newRow("written anew in place")
            << "rewritten" << int(RemoveOutcome::Changed) << true << 0;
    QTest::newRow("its time set back, its size the same")
            << "touched" << int(RemoveOutcome::Changed) << true << 0;
    QTest::newRow("removed by someone else")
            << "removed" << int(RemoveOutcome::AlreadyGone) << false << 0;
    QTest::newRow("its folder removed")
            << "folder removed" << int(RemoveOutcome::AlreadyGone) << false << 0;
    QTest::newRow("made after the look, so never seen")
            << "appeared" << int(RemoveOutcome::Changed) << true << 0;
    QTest::newRow("a link: the link goes, not what it names")
            << "link" << int(RemoveOutcome::Removed) << false << 0;
    QTest::newRow("a folder, which is no file to remove")
            << "folder" << int(RemoveOutcome::Failed) << true << int(EISDIR);
}

void tst_FileIdentity::removesOnlyTheSameFile()
{
    QFETCH(QString, change);
    QFETCH(int, outcome);
    QFETCH(bool, remains);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("photos"));
    const QString path = dir.filePath("photos/p03.jpg");
    const QString target = dir.filePath("target.jpg");
    // Sets up what the first look sees. The folder case puts a folder inside, so the name stands
    // for one that is not empty; "appeared" makes nothing here.
    if (change == "link") {
        QVERIFY(writeFile(target, "the picture"));
        QVERIFY(QFile::link(target, path));
    } else if (change == "folder") {
        QVERIFY(QDir().mkpath(path + "/inside"));
    } else if (change != "appeared") {
        QVERIFY(writeFile(path, "the picture"));
    }
    // Taken before the change, as a caller would. A name with nothing behind it gives an invalid
    // identity, which must not match a file that turns up later.
    const FileIdentity looked = fileIdentity(path);
    QCOMPARE(looked.valid, change != "appeared");
    // Two looks at an untouched file have to agree, or every removal would be refused as a change.
    QVERIFY(sameFile(looked, fileIdentity(path)) || change == "appeared");

    if (change == "moved over") {
        // The same text as the original, so neither size nor contents can give the swap away; what
        // differs is the file behind the name.
        QVERIFY(writeFile(dir.filePath("photos/.incoming"), "the picture"));
        QVERIFY(::rename(QFile::encodeName(dir.filePath("photos/.incoming")),
                         QFile::encodeName(path))
                == 0);
    } else if (change == "rewritten") {
        // 15 bytes in place of 11, in the file of the same name.
        QVERIFY(writeFile(path, "another picture"));
    } else if (change == "touched") {
        QFile file(path);
        // ReadWrite opens the file without emptying it, so the size stays at 11 bytes and the time
        // is what is set back.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                 QFileDevice::FileModificationTime));
    } else if (change == "removed") {
        QVERIFY(QFile::remove(path));
    } else if (change == "folder removed") {
        QVERIFY(QDir(dir.filePath("photos")).removeRecursively());
    } else if (change == "appeared") {
        QVERIFY(writeFile(path, "a picture no one saw"));
    }

    const RemoveResult result = removeIfUnchanged(path, looked);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.error, error);
    // exists() follows links and is false for one whose target is gone; isSymLink() adds that
    // case, so a link left behind still counts as remaining.
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), remains);
    if (change == "link")
        QVERIFY(QFileInfo::exists(target));
}

void tst_FileIdentity::readOnlyFolderGivesItsReason()
{
    if (!privateMounts)
        QSKIP("no mount namespace of this test's own can be made here");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("r1.jpg");
    // Written before the remount, after which nothing can be made in the folder.
    QVERIFY(writeFile(path, "the picture"));
    const QByteArray folder = QFile::encodeName(dir.path());
    // Binding the folder to itself gives it a mount of its own, so the read-only flag reaches
    // nothing else. It takes two calls because the kernel ignores that flag on the first bind and
    // honours it on a remount.
    QCOMPARE(::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr), 0);
    QCOMPARE(::mount(nullptr, folder.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                     nullptr),
             0);
    // Looked at after the remount with nothing changed since, so the failure has to come from the
    // file system, with EROFS as its reason, and not from a difference in identity.
    const FileIdentity looked = fileIdentity(path);
    const RemoveResult result = removeIfUnchanged(path, looked);
    QCOMPARE(int(result.outcome), int(RemoveOutcome::Failed));
    QCOMPARE(result.error, int(EROFS));
    QVERIFY(QFileInfo::exists(path));
    // Takes the read-only mount away again, so that dir can delete its folder when it goes out of
    // scope.
    QCOMPARE(::umount(folder.constData()), 0);
}

QTEST_GUILESS_MAIN(tst_FileIdentity)
#include "tst_fileidentity.moc"
