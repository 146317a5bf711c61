// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/mainwindow.h"
#include "browser/photolist.h"
#include "browser/roles.h"
#include "imagesource/imageloader.h"
#include "platform/fingersize.h"
#include "platform/longpress.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <utility>

using namespace TestSupport;

namespace {

// Drives the list's context menu, the delete question and the long press through a browser window
// on a temporary folder of pictures. Menu and question run event loops of their own, so a test
// first makes a MenuWatcher or a BoxAnswerer, whose timer fires inside those loops, notes what is
// up and answers it; the test then reads the notes. init() makes the folder, makeBrowser() fills
// it and sets window and list, and cleanup() removes the window before the folder. Deletions are
// checked by the question's text, the rows left and the files on disk.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    QList<QSize> buttonSizes; // as shown, in the order of buttons()
};

// A box without a default or escape button hands in null here, which is recorded as NoButton.
QMessageBox::StandardButton standardButtonOf(const QMessageBox *box, QAbstractButton *button)
{
    return button ? box->standardButton(button) : QMessageBox::NoButton;
}

// Waits, from inside whatever modal loop runs, for message boxes to appear and answers each with
// the next of answers (NoButton: close the box without choosing), or with a key pressed on the
// box's focus widget when key is set. Anything it sees is recorded.
class BoxAnswerer : public QObject
{
public:
    // One answer is used up for each box, also when a key is given, so a caller with a key must
    // still pass one. Boxes that come after the last answer are neither recorded nor answered, so
    // seen can't grow beyond the number of answers.
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers, int answerKey = 0)
        : answersLeft(std::move(answers))
        , key(answerKey)
    {
        // The timer needs a running event loop, and the box's own modal loop is one. That is how
        // the answer gets in while the call under test is still blocked.
        connect(&poll, &QTimer::timeout, this, &BoxAnswerer::check);
        poll.start(10);
    }

    QList<SeenBox> seen;
    // Called for each box after it is recorded and before it is answered, so a test can change the
    // world while the question stands.
    std::function<void()> whileOpen;

private:
    void check()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The poll keeps firing while a box stays up, for instance after a key that chose nothing;
        // comparing with current keeps that box from being recorded twice.
        if (!box || box == current || answersLeft.isEmpty())
            return;
        // A QPointer, so it turns null when the box is destroyed. The checks further down rely on
        // that.
        current = box;
        QList<QSize> sizes;
        // Measured now, while the box is shown and laid out; afterwards there may be no box to
        // measure.
        for (QAbstractButton *button : box->buttons())
            sizes.append(button->size());
        seen.append({box->windowTitle(), box->text(), box->standardButtons(),
                     standardButtonOf(box, box->defaultButton()),
                     standardButtonOf(box, box->escapeButton()), sizes});
        // Taken before whileOpen runs, so the answer is spent even if the box goes away in the
        // meantime.
        const QMessageBox::StandardButton answer = answersLeft.takeFirst();
        if (whileOpen)
            whileOpen();
        // whileOpen may have closed the window the box stood over, and the box with it.
        if (!current)
            return;
        // A key takes the place of the answer, which is then ignored.
        if (key) {
            // Where a key goes while the box is up: the button that has the focus, which passes
            // what it does not take to the box.
            QWidget *focus = box->focusWidget();
            QTest::keyClick(focus ? focus : box, Qt::Key(key));
            // A key that chose nothing leaves the box up; it is closed as the test ends.
            if (current)
                QTimer::singleShot(500, current.data(), &QWidget::close);
        } else if (answer == QMessageBox::NoButton)
            box->close();
        else
            box->button(answer)->click();
    }

    QTimer poll;
    QList<QMessageBox::StandardButton> answersLeft;
    int key = 0;
    QPointer<QMessageBox> current;
};

// Records the next popup menu and closes it, or triggers the entry named in choose.
class MenuWatcher : public QObject
{
public:
    // Without an entry to choose, the menu is recorded and closed with nothing triggered.
    explicit MenuWatcher(QString choose = QString())
        : entryToChoose(std::move(choose))
    {
        connect(&poll, &QTimer::timeout, this, &MenuWatcher::check);
        poll.start(10);
    }

    // The texts as the menu has them, trailing blanks included. entryRects is filled in step with
    // it, so an index means the same entry in both.
    QStringList entries;
    QList<QRect> entryRects;
    QPoint position;
    bool seen = false;

private:
    void check()
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // Deals with one menu in its lifetime. A later menu would be left open, so each test that
        // needs another makes another watcher.
        if (!menu || seen)
            return;
        seen = true;
        // Position and geometry are read while the menu is open, as it is gone once the request
        // returns.
        position = menu->pos();
        for (QAction *action : menu->actions()) {
            entries << action->text();
            entryRects << menu->actionGeometry(action);
        }
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            // Compared without the padding, so "Delete" finds "Delete      ".
            if (action->text().trimmed() == entryToChoose)
                chosen = action;
        }
        if (chosen) {
            // Return triggers the highlighted entry and closes the menu, the same way a user's
            // choice from the keyboard does.
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    }

    QTimer poll;
    QString entryToChoose;
};

// In the viewport's coordinates, which requestMenu() and the mouse events below expect. The row
// must exist.
QPoint rowCentre(QListWidget *list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

// The request a right click makes: sent to the viewport, in its coordinates.
void requestMenu(QListWidget *list, const QPoint &pos)
{
    // The event carries the point twice, local and global, and the two must agree: the test
    // compares the menu's position with the global one. Sending it, rather than posting it, means
    // the menu has run by the time this returns.
    QContextMenuEvent request(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(list->viewport(), &request);
}

} // namespace

class tst_ContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuAppearsAtRequestPoint_data();
    void menuAppearsAtRequestPoint();
    void menuOpenEntryOpensCurrentRow();
    void menuDeleteEntryAsksAboutCurrentRow();

    void deleteActsOnAnswer_data();
    void deleteActsOnAnswer();
    void deleteKeyAsksAsTheMenuDoes_data();
    void deleteKeyAsksAsTheMenuDoes();
    void keysOnTheQuestion_data();
    void keysOnTheQuestion();
    void fingerSizedWhereFingersAre_data();
    void fingerSizedWhereFingersAre();
    void fingerSizePolicy_data();
    void fingerSizePolicy();
    void secondDeleteWhileAskingIsIgnored();
    void failedDeletionKeepsRowAndSaysSo();
    void fileReplacedWhileAskingIsKept_data();
    void fileReplacedWhileAskingIsKept();
    void fileAlreadyGoneStillLosesRow();
    void nothingToDeleteAsksNothing_data();
    void nothingToDeleteAsksNothing();
    void deleteInPhotoWindow_data();
    void deleteInPhotoWindow();
    void deleteInPhotoWindowWhileAThumbnailArrives();
    void photoWindowGoingWhileAskingDeletesNothing();

    void longPressShowsMenuInsteadOfOpening();
    void shortTapOpensWithoutMenu();
    void pressThatMovesIsNoLongPress();
    void slopDecidesBetweenHoldAndDrag_data();
    void slopDecidesBetweenHoldAndDrag();

private:
    void makeBrowser(const QStringList &names);
    QMainWindow *openPhoto(int row);

    QScopedPointer<PicturesFolder> pictures;
    QScopedPointer<MainWindow> window;
    // Belongs to window. It is set by makeBrowser() and dangles once cleanup() has destroyed the
    // window, until the next makeBrowser().
    QListWidget *list = nullptr;
    // Null but for the rows that ask for touch; deleting null in cleanup() does nothing.
    QPointingDevice *touchScreen = nullptr;
};

void tst_ContextMenu::init()
{
    // A single reset(new PicturesFolder) would build the new folder before destroying the old one,
    // and the old one would then put its saved environment over the new one's.
    pictures.reset(); // the old folder restores the environment it found
    pictures.reset(new PicturesFolder);
    QVERIFY(pictures->isValid());
}

void tst_ContextMenu::cleanup()
{
    // The browser goes before the folder it shows, so no window is left to react to the files
    // vanishing.
    window.reset();
    // Gone with its object: the next test starts without a touch screen.
    delete touchScreen;
    touchScreen = nullptr;
    pictures.reset();
}

// Writes one small picture for each name and opens the browser on the folder. Tests address rows
// by number, so names must be given in the order the list shows them.
void tst_ContextMenu::makeBrowser(const QStringList &names)
{
    // The files are there before the window is made, so its first listing already has them.
    for (const QString &name : names)
        QVERIFY(writeJpeg(pictures->filePath(name), QSize(32, 24)));
    window.reset(new MainWindow);
    window->resize(480, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    list = listOf(*window);
    // An empty folder still has one row, the placeholder: no names give 1, two names give 2.
    QCOMPARE(list->count(), qMax(1, int(names.size())));
}

// Taps a row and waits for exactly one photo window. Null means that none came or that it did not
// become active. Callers keep the result in a QPointer, because deleting photos can close the
// window under them.
QMainWindow *tst_ContextMenu::openPhoto(int row)
{
    tapRow(list, row);
    if (!QTest::qWaitFor([this] { return imageWindows(*window).size() == 1; }))
        return nullptr;
    QMainWindow *image = imageWindows(*window).first();
    // Callers send their keys to QApplication::focusWidget(), which is null while no window of the
    // application is active.
    return QTest::qWaitForWindowActive(image) ? image : nullptr;
}

void tst_ContextMenu::menuAppearsAtRequestPoint_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("shown");
    // Both coordinates must be zero for the menu to stay away; the next two rows show that one
    // pixel in either direction brings it.
    QTest::newRow("origin shows nothing") << QPoint(0, 0) << false;
    QTest::newRow("one pixel down") << QPoint(0, 1) << true;
    QTest::newRow("one pixel right") << QPoint(1, 0) << true;
    QTest::newRow("inside the list") << QPoint(40, 30) << true;
}

void tst_ContextMenu::menuAppearsAtRequestPoint()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, shown);
    makeBrowser({"a.jpg", "b.jpg"});

    MenuWatcher watcher;
    requestMenu(list, pos);
    // The menu runs its own loop inside the request, so it has come and gone when that returns.
    QCOMPARE(watcher.seen, shown);
    if (shown) {
        // Compared with their padding: both texts are filled with blanks to the same length.
        QCOMPARE(watcher.entries, (QStringList {"Open        ", "Delete      "}));
        QCOMPARE(watcher.position, list->viewport()->mapToGlobal(pos));
    }
}

void tst_ContextMenu::menuOpenEntryOpensCurrentRow()
{
    makeBrowser({"a.jpg", "b.jpg"});
    // The request is sent without a mouse press before it, so the row is made current by hand. It
    // is the second one, so that acting on the first would be noticed.
    list->setCurrentRow(1);
    MenuWatcher watcher("Open");
    requestMenu(list, rowCentre(list, 1));
    QVERIFY(watcher.seen);
    QTRY_COMPARE(imageWindows(*window).size(), 1);
    QCOMPARE(imageWindows(*window).first()->windowTitle(), QString("b.jpg"));
}

void tst_ContextMenu::menuDeleteEntryAsksAboutCurrentRow()
{
    makeBrowser({"a.jpg", "beach.jpg"});
    list->setCurrentRow(1);
    // Both helpers must exist before the request, since the menu has come and gone when
    // requestMenu() returns and the question may follow at once.
    BoxAnswerer answerer({QMessageBox::Yes});
    MenuWatcher watcher("Delete");
    requestMenu(list, rowCentre(list, 1));
    QTRY_COMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, QString("Delete beach.jpg ?"));
    QTRY_COMPARE(rowTexts(list), QStringList {"a.jpg"});
    QVERIFY(!QFileInfo::exists(pictures->filePath("beach.jpg")));
}

void tst_ContextMenu::deleteActsOnAnswer_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Yes deletes file and row") << int(QMessageBox::Yes) << true;
    QTest::newRow("No keeps both") << int(QMessageBox::No) << false;
    // NoButton has the helper close the box without pressing a button, which must count as No.
    QTest::newRow("closing the box keeps both") << int(QMessageBox::NoButton) << false;
}

void tst_ContextMenu::deleteActsOnAnswer()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    makeBrowser({"beach.jpg", "zoo.jpg"});
    list->setCurrentRow(0);

    BoxAnswerer answerer({QMessageBox::StandardButton(answer)});
    // Called by name through the meta-object. In the same thread that is a direct call, so it
    // returns after the question is answered and the checks need no waiting.
    QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));

    QCOMPARE(answerer.seen.size(), 1);
    const SeenBox &box = answerer.seen.first();
    QCOMPARE(box.title, QString("Snapdeck"));
    QCOMPARE(box.text, QString("Delete beach.jpg ?"));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is both the default and the escape button, so neither Return nor Escape can cost the user
    // a file.
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QCOMPARE(box.escapeButton, QMessageBox::No);

    // File and row are checked apart, as either could go without the other.
    QCOMPARE(QFileInfo::exists(pictures->filePath("beach.jpg")), !deleted);
    const QStringList rows
            = deleted ? QStringList {"zoo.jpg"} : QStringList {"beach.jpg", "zoo.jpg"};
    QCOMPARE(rowTexts(list), rows);
    QVERIFY(QFileInfo::exists(pictures->filePath("zoo.jpg")));
}

void tst_ContextMenu::deleteKeyAsksAsTheMenuDoes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Yes deletes file and row") << int(QMessageBox::Yes) << true;
    QTest::newRow("No keeps both") << int(QMessageBox::No) << false;
}

void tst_ContextMenu::deleteKeyAsksAsTheMenuDoes()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    makeBrowser({"a.jpg", "beach.jpg", "zoo.jpg"});
    // The key is sent as a user's would arrive: to the focused list of an active window.
    QVERIFY(QTest::qWaitForWindowActive(window.data()));
    list->setFocus();
    list->setCurrentRow(1);

    BoxAnswerer answerer({QMessageBox::StandardButton(answer)});
    QTest::keyClick(list, Qt::Key_Delete);
    QTRY_COMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, QString("Delete beach.jpg ?"));
    QCOMPARE(answerer.seen.first().buttons, QMessageBox::Yes | QMessageBox::No);
    QTRY_COMPARE(QFileInfo::exists(pictures->filePath("beach.jpg")), !deleted);
    QCOMPARE(rowTexts(list),
             deleted ? QStringList({"a.jpg", "zoo.jpg"})
                     : QStringList({"a.jpg", "beach.jpg", "zoo.jpg"}));
    QVERIFY(QFileInfo::exists(pictures->filePath("a.jpg")));
    QVERIFY(QFileInfo::exists(pictures->filePath("zoo.jpg")));
}

void tst_ContextMenu::keysOnTheQuestion_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("Return answers No") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter answers No") << int(Qt::Key_Enter) << false;
    QTest::newRow("Escape answers No") << int(Qt::Key_Escape) << false;
    QTest::newRow("N answers No") << int(Qt::Key_N) << false;
    // The one key in the table that deletes. It stands beside N to show that the letters tell the
    // two buttons apart.
    QTest::newRow("Y answers Yes") << int(Qt::Key_Y) << true;
}

void tst_ContextMenu::keysOnTheQuestion()
{
    QFETCH(int, key);
    QFETCH(bool, deleted);
    makeBrowser({"beach.jpg", "zoo.jpg"});
    list->setCurrentRow(0);

    // The answer is a filler that lets the helper accept the box; the key does the choosing.
    BoxAnswerer answerer({QMessageBox::NoButton}, key);
    QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().text, QString("Delete beach.jpg ?"));
    QCOMPARE(QFileInfo::exists(pictures->filePath("beach.jpg")), !deleted);
    QCOMPARE(rowTexts(list),
             deleted ? QStringList({"zoo.jpg"}) : QStringList({"beach.jpg", "zoo.jpg"}));
}

void tst_ContextMenu::fingerSizedWhereFingersAre_data()
{
    QTest::addColumn<bool>("touch");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<bool>("fingers");
    QTest::newRow("touch screen, large window") << true << QSize(1280, 1000) << true;
    // Either sign is enough: a touch screen at any size, or a window as small as a phone's without
    // one.
    QTest::newRow("mouse, phone-sized window") << false << QSize(360, 720) << true;
    QTest::newRow("mouse, phone turned") << false << QSize(720, 360) << true;
    QTest::newRow("mouse, large window") << false << QSize(1280, 1000) << false;
}

void tst_ContextMenu::fingerSizedWhereFingersAre()
{
    QFETCH(bool, touch);
    QFETCH(QSize, windowSize);
    QFETCH(bool, fingers);
    // The device has to be there before the browser and its menu are made, so that they find it.
    if (touch)
        touchScreen = QTest::createTouchDevice();
    makeBrowser({"a.jpg", "beach.jpg"});
    window->resize(windowSize);
    // The window system may apply a resize later, so the size is waited for before anything is
    // measured.
    QTRY_COMPARE(window->size(), windowSize);

    // What the style makes of the same entries and buttons left as they are: the desktop's look.
    QMenu plainMenu;
    // Same texts and padding as the browser's menu, so that sizes can be compared entry by entry.
    plainMenu.addAction(QStringLiteral("Open        "));
    plainMenu.addAction(QStringLiteral("Delete      "));
    QMessageBox plainBox(QMessageBox::Question, QStringLiteral("Snapdeck"),
                         QStringLiteral("Delete beach.jpg ?"), QMessageBox::Yes | QMessageBox::No,
                         window.data());
    plainBox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plainBox));
    QList<QSize> plainButtons;
    for (QAbstractButton *button : plainBox.buttons())
        plainButtons.append(button->size());
    // Closed before the helpers start, so that the browser's own question is the box they meet.
    plainBox.close();

    list->setCurrentRow(1);
    BoxAnswerer answerer({QMessageBox::No});
    MenuWatcher watcher("Delete");
    requestMenu(list, rowCentre(list, 1));
    QVERIFY(watcher.seen);
    QTRY_COMPARE(answerer.seen.size(), 1);
    const QList<QSize> buttons = answerer.seen.first().buttonSizes;
    // Guards the indexing below, where each button is compared with its counterpart in
    // plainButtons.
    QCOMPARE(buttons.size(), 2);

    // For fingers each entry must reach FingerSize both ways; otherwise it must have exactly the
    // size the plain menu gives it, so a desktop user sees no change.
    for (int i = 0; i < watcher.entryRects.size(); ++i) {
        const QRect entry = watcher.entryRects.at(i);
        const QString what = QStringLiteral("%1 is %2 x %3")
                                     .arg(watcher.entries.at(i))
                                     .arg(entry.width())
                                     .arg(entry.height());
        if (fingers)
            QVERIFY2(entry.height() >= Platform::FingerSize
                             && entry.width() >= Platform::FingerSize,
                     qPrintable(what));
        else
            QCOMPARE(entry.size(), plainMenu.actionGeometry(plainMenu.actions().at(i)).size());
    }
    // Finger-sized, the two entries still do not overlap.
    QVERIFY(!watcher.entryRects.at(0).intersects(watcher.entryRects.at(1)));
    for (int i = 0; i < buttons.size(); ++i) {
        const QString what = QStringLiteral("button %1 is %2 x %3")
                                     .arg(i)
                                     .arg(buttons.at(i).width())
                                     .arg(buttons.at(i).height());
        if (fingers)
            QVERIFY2(buttons.at(i).height() >= Platform::FingerSize
                             && buttons.at(i).width() >= Platform::FingerSize,
                     qPrintable(what));
        else
            QCOMPARE(buttons.at(i), plainButtons.at(i));
    }
    QVERIFY(QFileInfo::exists(pictures->filePath("beach.jpg")));
}

void tst_ContextMenu::fingerSizePolicy_data()
{
    QTest::addColumn<bool>("touch");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<bool>("fingers");
    QTest::newRow("touch, desktop-sized") << true << QSize(1920, 1080) << true;
    // A default QSize is -1 by -1. With a touch screen the size does not matter, so the answer is
    // still yes.
    QTest::newRow("touch, not laid out") << true << QSize() << true;
    QTest::newRow("phone upright") << false << QSize(360, 720) << true;
    QTest::newRow("phone turned") << false << QSize(720, 360) << true;
    // The shorter side decides and the limit is included: 1280 x 800 has 800 and counts as small,
    // 1280 x 801 has 801 and does not.
    QTest::newRow("short side at the limit") << false << QSize(1280, 800) << true;
    QTest::newRow("short side past the limit") << false << QSize(1280, 801) << false;
    QTest::newRow("desktop") << false << QSize(1920, 1080) << false;
    // An invalid or empty size lies below the limit in numbers, yet it says nothing about the
    // window, so without touch the answer is no.
    QTest::newRow("not laid out") << false << QSize() << false;
    QTest::newRow("empty") << false << QSize(0, 0) << false;
}

void tst_ContextMenu::fingerSizePolicy()
{
    QFETCH(bool, touch);
    QFETCH(QSize, windowSize);
    QFETCH(bool, fingers);
    QCOMPARE(Platform::needsFingerSize(touch, windowSize), fingers);
}

void tst_ContextMenu::secondDeleteWhileAskingIsIgnored()
{
    makeBrowser({"a.jpg", "b.jpg"});
    list->setCurrentRow(0);

    // Two answers, so that a wrongly asked second question would be recorded and seen.size() would
    // give it away.
    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Yes});
    int boxesWhileOpen = 0;
    answerer.whileOpen = [&] {
        // A second request returns at once instead of asking again.
        QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));
        // Counted while the first question is still up, so the 1 expected below is that question
        // itself.
        boxesWhileOpen = window->findChildren<QMessageBox *>().size();
    };
    QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));

    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(boxesWhileOpen, 1); // the question, and no second one
    QCOMPARE(rowTexts(list), QStringList {"b.jpg"});
    QVERIFY(QFileInfo::exists(pictures->filePath("b.jpg")));
    // The answered box must be gone too, not just hidden, or boxes would pile up under the window.
    QVERIFY(window->findChildren<QMessageBox *>().isEmpty());
}

void tst_ContextMenu::failedDeletionKeepsRowAndSaysSo()
{
    // The folder put in the photo's place below would make a following browser drop the row.
    PhotoList::setFollowing(false);
    const auto following = qScopeGuard([] { PhotoList::setFollowing(true); });
    makeBrowser({"beach.jpg"});
    // A folder with something in it now stands at the file's path: no one can remove it as a file.
    const QString path = pictures->filePath("beach.jpg");
    QVERIFY(QFile::remove(path));
    // Makes beach.jpg a folder with another folder in it. Removing a file at that path then fails
    // with the system's "Is a directory", which the message passes on.
    QVERIFY(QDir().mkpath(path + "/inside"));
    list->setCurrentRow(0);

    // Yes is for the question, Ok for the message about the failure that follows it.
    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
    QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));

    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen.at(1).title, QString("Snapdeck"));
    QCOMPARE(answerer.seen.at(1).text, QString("Could not delete beach.jpg: Is a directory"));
    QCOMPARE(rowTexts(list), QStringList {"beach.jpg"});
    QVERIFY(QFileInfo(path).isDir());
}

void tst_ContextMenu::fileReplacedWhileAskingIsKept_data()
{
    QTest::addColumn<bool>("fromPhotoWindow");
    QTest::addColumn<bool>("inPlace"); // written anew in place, rather than renamed over it
    QTest::newRow("list, another picture moved over it") << false << false;
    QTest::newRow("list, written anew in place") << false << true;
    QTest::newRow("photo window, another picture moved over it") << true << false;
}

void tst_ContextMenu::fileReplacedWhileAskingIsKept()
{
    // Yes is about the picture the user saw, not whatever has its name by the time it comes.
    QFETCH(bool, fromPhotoWindow);
    QFETCH(bool, inPlace);
    const QStringList names {"p01.jpg", "p03.jpg", "p05.jpg"};
    makeBrowser(names);
    const QString path = pictures->filePath("p03.jpg");
    // In the same folder as its target, and so on the same file system, which rename() needs to
    // swap it in as one step.
    const QString incoming = pictures->filePath(".incoming");
    // Another size and colour than makeBrowser() uses, so its bytes can't be taken for the old
    // picture's.
    QVERIFY(writeJpeg(incoming, QSize(64, 48), Qt::red));
    QFile newcomer(incoming);
    QVERIFY(newcomer.open(QIODevice::ReadOnly));
    // Read in advance, because .incoming is gone after either way of replacing.
    const QByteArray replacement = newcomer.readAll();
    newcomer.close();

    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
    bool replaced = false;
    answerer.whileOpen = [&] {
        // whileOpen runs for both boxes. exchange() returns false the first time, when the picture
        // is replaced, and true the second time, when there is nothing left to do.
        if (std::exchange(replaced, true))
            return; // the question's, not the answer's
        if (inPlace) {
            QVERIFY(QFile::remove(incoming));
            QVERIFY(writeFile(path, replacement));
        } else {
            // The system's rename() replaces an existing file; QFile::rename() refuses to.
            QCOMPARE(::rename(QFile::encodeName(incoming), QFile::encodeName(path)), 0);
        }
    };
    if (fromPhotoWindow) {
        QPointer<QMainWindow> image = openPhoto(1);
        QVERIFY(image);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    } else {
        list->setCurrentRow(1);
        QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));
    }

    // The second box says that nothing was deleted. Without it the user would take the Yes for
    // done.
    QTRY_COMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen.at(0).text, QString("Delete p03.jpg ?"));
    QCOMPARE(answerer.seen.at(1).title, QString("Snapdeck"));
    QCOMPARE(answerer.seen.at(1).text,
             QString("p03.jpg changed since you were asked; nothing was deleted."));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The whole content is compared: the newcomer must be untouched, not merely some file of that
    // name.
    QCOMPARE(kept.readAll(), replacement);
    // The row stands for the newcomer now, once.
    QCOMPARE(rowTexts(list), names);
    QCOMPARE(list->item(1)->data(PathRole).toString(), path);
}

void tst_ContextMenu::fileAlreadyGoneStillLosesRow()
{
    makeBrowser({"a.jpg", "b.jpg"});
    // No event loop runs between this and the request, so the browser still shows the row of a
    // file that no longer exists.
    QVERIFY(QFile::remove(pictures->filePath("a.jpg")));
    list->setCurrentRow(0);

    // The Ok is there for an error message that must not come. The file is gone, which is what the
    // user wanted, so the row goes without a word.
    BoxAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
    QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(rowTexts(list), QStringList {"b.jpg"});
}

void tst_ContextMenu::nothingToDeleteAsksNothing_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::newRow("placeholder row") << QStringList {};
    QTest::newRow("every row deleted") << QStringList {"a.jpg"};
}

void tst_ContextMenu::nothingToDeleteAsksNothing()
{
    QFETCH(QStringList, names);
    makeBrowser(names);
    // takeItem() hands the item to its caller, hence the delete. The list is then wholly empty,
    // without even a placeholder, and has no current row. The other case makes the placeholder
    // current.
    if (!names.isEmpty())
        delete list->takeItem(0);
    else
        list->setCurrentRow(0);
    const int rows = list->count();

    // Were the question asked after all, the helper would record it and answer Yes.
    BoxAnswerer answerer({QMessageBox::Yes});
    QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));
    QVERIFY(QMetaObject::invokeMethod(window.data(), "openCurrentItem"));
    // Gives a window or box that was merely queued the chance to appear before its absence is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(answerer.seen.isEmpty());
    QCOMPARE(list->count(), rows);
    QVERIFY(imageWindows(*window).isEmpty());
}

void tst_ContextMenu::deleteInPhotoWindow_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QString>("shownAfter"); // empty: the photo window closed
    const QStringList three {"a.jpg", "beach.jpg", "zoo.jpg"};
    // After a deletion the photo that moves up into the same row is shown: zoo.jpg takes row 1
    // from beach.jpg. On the last row there is none, so the one before it is shown.
    QTest::newRow("Yes: the next photo")
            << three << 1 << int(QMessageBox::Yes) << QStringList {"a.jpg", "zoo.jpg"} << "zoo.jpg";
    QTest::newRow("No: nothing changes")
            << three << 1 << int(QMessageBox::No) << three << "beach.jpg";
    QTest::newRow("Yes on the last: the previous")
            << three << 2 << int(QMessageBox::Yes) << QStringList {"a.jpg", "beach.jpg"}
            << "beach.jpg";
    QTest::newRow("Yes on the first: the next")
            << three << 0 << int(QMessageBox::Yes) << QStringList {"beach.jpg", "zoo.jpg"}
            << "beach.jpg";
    // The list then holds its placeholder row, whose text stands in for a file name here.
    QTest::newRow("Yes on the only: back to the list")
            << QStringList {"beach.jpg"} << 0 << int(QMessageBox::Yes)
            << QStringList {"No images found!"} << "";
}

void tst_ContextMenu::deleteInPhotoWindow()
{
    QFETCH(QStringList, names);
    QFETCH(int, row);
    QFETCH(int, answer);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QString, shownAfter);
    makeBrowser(names);
    // Tells apart a window that stays and one that is destroyed, which the check for an empty
    // shownAfter needs.
    QPointer<QMainWindow> image = openPhoto(row);
    QVERIFY(image);
    const QString asked = names.at(row);
    QCOMPARE(image->windowTitle(), asked);

    BoxAnswerer answerer({QMessageBox::StandardButton(answer)});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTRY_COMPARE(answerer.seen.size(), 1);
    const SeenBox &box = answerer.seen.first();
    QCOMPARE(box.title, QString("Snapdeck"));
    QCOMPARE(box.text, QString("Delete %1 ?").arg(asked));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.defaultButton, QMessageBox::No);
    QCOMPARE(box.escapeButton, QMessageBox::No);

    QTRY_COMPARE(rowTexts(list), rowsAfter);
    QCOMPARE(QFileInfo::exists(pictures->filePath(asked)), answer != QMessageBox::Yes);
    // The placeholder has no file; every other row must still have its own.
    for (const QString &name : rowsAfter)
        QVERIFY(name == "No images found!" || QFileInfo::exists(pictures->filePath(name)));
    if (shownAfter.isEmpty()) {
        QTRY_VERIFY(image.isNull());
        QVERIFY(window->isVisible());
        return;
    }
    QVERIFY(image);
    QCOMPARE(image->windowTitle(), shownAfter);
    // The list's current row moves along with the photo window, so the two agree on what a next
    // Delete means.
    QCOMPARE(list->currentItem()->text(), shownAfter);
    // And on from there, as from any photo: a second Delete asks about the photo now shown.
    BoxAnswerer again({QMessageBox::No});
    // As a shell gives it back when the question closes (the offscreen platform does not).
    image->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(image));
    // The key below goes to whatever has the focus, so the photo must have it back first.
    QTRY_COMPARE(QApplication::focusWidget(), image->centralWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTRY_COMPARE(again.seen.size(), 1);
    QCOMPARE(again.seen.first().text, QString("Delete %1 ?").arg(shownAfter));
}

void tst_ContextMenu::deleteInPhotoWindowWhileAThumbnailArrives()
{
    makeBrowser({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    // The window's own loader, found as its child, since the test needs to see its signals.
    auto *loader = window->findChild<ImageLoader *>();
    QVERIFY(loader);
    QPointer<QMainWindow> image = openPhoto(1);
    QVERIFY(image);

    // The question is open while the thumbnail sequence goes on underneath it.
    QSignalSpy delivered(loader, &ImageLoader::iconLoaded);
    BoxAnswerer answerer({QMessageBox::Yes});
    int deliveredWhileAsking = 0;
    answerer.whileOpen = [&] {
        // Spins the event loop under the open question until a thumbnail comes, for five seconds
        // at most.
        delivered.wait(5000);
        deliveredWhileAsking = delivered.count();
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTRY_COMPARE(answerer.seen.size(), 1);
    // Without this the test could pass with no thumbnail arriving during the question, and so
    // prove nothing.
    QVERIFY(deliveredWhileAsking > 0);
    QCOMPARE(answerer.seen.first().text, QString("Delete b.jpg ?"));

    QTRY_COMPARE(rowTexts(list), (QStringList {"a.jpg", "c.jpg", "d.jpg"}));
    QVERIFY(!QFileInfo::exists(pictures->filePath("b.jpg")));
    QVERIFY(image);
    QCOMPARE(image->windowTitle(), QString("c.jpg"));
    // Every row left still gets its thumbnail.
    const auto allThumbnailed = [this] {
        for (int r = 0; r < list->count(); ++r) {
            if (list->item(r)->icon().isNull())
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allThumbnailed(), 10000);
}

void tst_ContextMenu::photoWindowGoingWhileAskingDeletesNothing()
{
    makeBrowser({"a.jpg", "b.jpg"});
    QPointer<QMainWindow> image = openPhoto(0);
    QVERIFY(image);

    // This Yes is never pressed: the box is destroyed during whileOpen, and the helper stops when
    // it finds current null.
    BoxAnswerer answerer({QMessageBox::Yes});
    bool windowWent = false;
    answerer.whileOpen = [&] {
        // Another program removes the photo asked about and then the other one: the rows go,
        // and the photo window, with the question over it, closes.
        QVERIFY(QFile::remove(pictures->filePath("a.jpg")));
        QVERIFY(QFile::remove(pictures->filePath("b.jpg")));
        // Keeps the loop running until the browser has noticed both removals and the photo window
        // is gone.
        windowWent = QTest::qWaitFor([&] { return image.isNull(); }, 10000);
    };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(windowWent);
    // The question must go with its window and not stay behind as a child of the browser.
    QVERIFY(window->findChildren<QMessageBox *>().isEmpty());

    // Nothing was answered, and the next question is asked as ever.
    QVERIFY(writeJpeg(pictures->filePath("c.jpg"), QSize(32, 24)));
    // The folder was empty, so this also waits for the placeholder to give way to the new photo.
    QTRY_COMPARE(rowTexts(list), QStringList {"c.jpg"});
    list->setCurrentRow(0);
    // The first helper is still polling, but its answers are used up, so it leaves this box alone.
    BoxAnswerer again({QMessageBox::No});
    QVERIFY(QMetaObject::invokeMethod(window.data(), "deleteCurrentItem"));
    QCOMPARE(again.seen.size(), 1);
    QVERIFY(QFileInfo::exists(pictures->filePath("c.jpg")));
}

void tst_ContextMenu::longPressShowsMenuInsteadOfOpening()
{
    makeBrowser({"a.jpg", "b.jpg"});
    // Watches for the click that the release after a long press must not become, as a click opens
    // the photo.
    QSignalSpy clicks(list, &QListWidget::itemClicked);
    MenuWatcher watcher;

    const QPoint at = rowCentre(list, 1);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    // The button stays down while the hold runs out. The menu is opened by the press itself and
    // closed by the watcher before the release is sent.
    QTRY_VERIFY_WITH_TIMEOUT(watcher.seen, 3000);
    QCOMPARE(watcher.position, list->viewport()->mapToGlobal(at));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();

    // The held row has become current, so the menu's entries act on the row under the finger.
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(clicks.count(), 0);
    QVERIFY(imageWindows(*window).isEmpty());
}

void tst_ContextMenu::shortTapOpensWithoutMenu()
{
    makeBrowser({"a.jpg"});
    MenuWatcher watcher;
    // The hold's timer is a child of the viewport and found by name. Its state can be checked at
    // once, where waiting for a menu that must not come would cost the whole hold time.
    QTimer *hold = list->viewport()->findChild<QTimer *>("holdTimer");
    QVERIFY(hold);
    tapRow(list, 0);
    QTRY_COMPARE(imageWindows(*window).size(), 1);
    // The release stopped the hold's timer, so no menu can come later.
    QVERIFY(!hold->isActive());
    QVERIFY(!watcher.seen);
}

void tst_ContextMenu::pressThatMovesIsNoLongPress()
{
    makeBrowser({"a.jpg", "b.jpg"});
    MenuWatcher watcher;
    const QPoint at = rowCentre(list, 0);
    QTimer *hold = list->viewport()->findChild<QTimer *>("holdTimer");
    QVERIFY(hold);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    // Shows that the press did start the hold, so that finding the timer stopped below is the
    // move's doing.
    QVERIFY(hold->isActive());
    QTest::mouseMove(list->viewport(), at + QPoint(0, 3 * Platform::LongPress::PressSlop));
    // The move stopped the hold's timer, so no menu can come of this press.
    QVERIFY(!hold->isActive());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at + QPoint(0, 30));
    QVERIFY(!watcher.seen);
}

void tst_ContextMenu::slopDecidesBetweenHoldAndDrag_data()
{
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("moved");
    QTest::newRow("still") << QPoint(100, 100) << false;
    // The edge itself still counts as holding still: 8 pixels along one axis are inside, 9 are
    // not.
    QTest::newRow("at the edge") << QPoint(108, 100) << false;
    QTest::newRow("just past") << QPoint(109, 100) << true;
    // The straight distance counts, not the sum of both axes: 5 across and 6 up make about 7.8,
    // inside, though the sum is 11.
    QTest::newRow("diagonal inside") << QPoint(105, 94) << false;
    // Nor is each axis judged alone: 6 and 6 are both under 8, but together make about 8.5,
    // outside.
    QTest::newRow("diagonal outside") << QPoint(106, 106) << true;
}

void tst_ContextMenu::slopDecidesBetweenHoldAndDrag()
{
    QFETCH(QPoint, to);
    QFETCH(bool, moved);
    QCOMPARE(Platform::movedBeyondSlop(QPoint(100, 100), to), moved);
}

QTEST_MAIN(tst_ContextMenu)
#include "tst_contextmenu.moc"
