// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Random use of the browser, checked after every step against what must always hold: no file goes
// without a Yes for its row, rows stay backed by files, one image window at most, and the
// thumbnail sequence ends. A failing seed is printed; SNAPDECK_SEED=N replays just that one.

#include "browser/mainwindow.h"
#include "imagesource/imageloader.h"
#include "platform/longpress.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace TestSupport;

namespace {

class Session
{
public:
    Session(quint32 seed, const QByteArray &jpeg)
        : random(seed)
    {
        // Five photos and one broken file; names sort as created.
        for (int i = 0; i < 6; ++i) {
            const QString path = pictures.filePath(QString("p%1.jpg").arg(i));
            writeFile(path, i == 3 ? QByteArray("broken") : jpeg);
            initial << path;
        }
        window.reset(new MainWindow);
        window->resize(400, 500);
        window->show();
        list = listOf(*window);
        loader = window->findChild<ImageLoader *>();
        // A long press is held as long as the test says, so it needs no real 700 ms.
        list->viewport()->findChild<Platform::LongPress *>()->setHoldDelay(0);

        answering.setInterval(0);
        QObject::connect(&answering, &QTimer::timeout, [this] { answerModal(); });
        answering.start();
    }

    QString run(int steps);
    QString record() const { return log.join('\n'); }

private:
    int pick(int n) { return int(random.bounded(quint32(n))); }
    QString step();
    QStringList rowPaths() const;
    QString checkInvariants(const QStringList &rowsBefore, int yesBefore);
    QString checkSequenceEnds();
    void answerModal();
    QPoint rowCentre(int row)
    {
        list->scrollToItem(list->item(row));
        return list->visualItemRect(list->item(row)).center();
    }

    QRandomGenerator random;
    PicturesFolder pictures;
    QScopedPointer<MainWindow> window;
    QListWidget *list = nullptr;
    ImageLoader *loader = nullptr;
    QTimer answering;
    bool menuChoicePending = false;

    QStringList initial;
    QSet<QString> changedOutside; // removed, or replaced by a folder, behind the browser's back
    QSet<QString> confirmed; // paths whose row got a Yes
    int yesAnswers = 0;
    QStringList log;
};

void Session::answerModal()
{
    if (menuChoicePending)
        return;
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        const int choice = pick(3);
        log << QString("  menu: %1").arg(choice == 0 ? "close" : choice == 1 ? "Open" : "Delete");
        // Chosen from a fresh timer: what the entry opens (a question) must not run inside this
        // timer's own slot, or this timer could not answer it.
        QAction *action = choice ? menu->actions().at(choice - 1) : nullptr;
        QTimer::singleShot(0, menu, [this, menu, action] {
            menuChoicePending = false;
            if (!action) {
                menu->close();
                return;
            }
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        menuChoicePending = true;
        return;
    }
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return;
    if (box->text().startsWith("Could not delete")) {
        log << "  warning: " + box->text();
        box->button(QMessageBox::Ok)->click();
        return;
    }
    const int choice = pick(3);
    log << QString("  question '%1': %2")
                    .arg(box->text(),
                         choice == 0           ? "Yes"
                                 : choice == 1 ? "No"
                                               : "closed");
    if (choice == 0) {
        // The file the question names, not the list's current row: a question from the context
        // menu or the photo window is about another row, and the list may change under an open
        // question (a slower machine sees the folder's changes arrive there).
        const QString name = box->text().section(' ', 1, -2);
        for (const QString &path : initial) {
            if (QFileInfo(path).fileName() == name)
                confirmed.insert(path);
        }
        ++yesAnswers;
        box->button(QMessageBox::Yes)->click();
    } else if (choice == 1) {
        box->button(QMessageBox::No)->click();
    } else {
        box->close();
    }
}

QString Session::step()
{
    const int rows = list->count();
    const int row = rows ? pick(rows) : -1;
    const QList<QMainWindow *> images = imageWindows(*window);

    switch (pick(13)) {
    case 12:
        // The start-up timer of thumbnail loading comes due.
        if (!QTest::qWaitFor([this] { return list->iconSize() == QSize(100, 100); }, 2000))
            return "thumbnail loading did not start in time";
        return "thumbnail loading starts";
    case 0:
    case 1:
        if (row < 0)
            return "tap (no rows)";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(row));
        QCoreApplication::processEvents();
        return QString("tap row %1").arg(row);
    case 2:
        if (row < 0)
            return "long press (no rows)";
        {
            const QPoint at = rowCentre(row);
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
            QCoreApplication::processEvents();
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        }
        return QString("long press row %1").arg(row);
    case 3:
        if (row < 0)
            return "right click (no rows)";
        {
            const QPoint at = rowCentre(row);
            QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
            QContextMenuEvent request(QContextMenuEvent::Mouse, at,
                                      list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &request);
            QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
        }
        return QString("right click row %1").arg(row);
    case 4:
        if (images.isEmpty())
            return "back (no image window)";
        if (pick(2))
            QTest::keyClick(images.first(), Qt::Key_Escape);
        else
            images.first()->menuBar()->actions().last()->trigger();
        QCoreApplication::processEvents();
        return "back";
    case 5:
        QMetaObject::invokeMethod(window.data(), pick(2) ? "keyboardEnabled" : "keyboardDisabled");
        return "keyboard mode switch";
    case 6:
    case 7:
        if (list->iconSize() != QSize(100, 100))
            return "thumbnail timer (not started)";
        QMetaObject::invokeMethod(loader, "doLoadIcon");
        return "thumbnail timer fires";
    case 8: {
        const QString path = initial.at(pick(initial.size()));
        if (!QFileInfo::exists(path))
            return "vanish (already gone)";
        if (pick(2)) {
            QFile::remove(path);
            changedOutside.insert(path);
            return "file removed outside: " + QFileInfo(path).fileName();
        }
        QFile::remove(path);
        QDir().mkdir(path);
        changedOutside.insert(path);
        return "file replaced by a folder: " + QFileInfo(path).fileName();
    }
    case 9:
        if (row >= 0)
            list->setCurrentRow(row);
        QMetaObject::invokeMethod(window.data(), "deleteCurrentItem");
        return QString("delete row %1 directly").arg(row);
    case 10:
        if (row >= 0)
            list->setCurrentRow(row);
        QMetaObject::invokeMethod(window.data(), "openCurrentItem");
        QCoreApplication::processEvents();
        return QString("open row %1 directly").arg(row);
    default:
        QCoreApplication::processEvents();
        return "events";
    }
}

// The paths of the photo rows (the placeholder row has none).
QStringList Session::rowPaths() const
{
    QStringList paths;
    for (int row = 0; row < list->count(); ++row) {
        const QVariant path = list->item(row)->data(PathRole);
        if (path.isValid())
            paths << path.toString();
    }
    return paths;
}

QString Session::checkInvariants(const QStringList &rowsBefore, int yesBefore)
{
    for (const QString &path : initial) {
        if (!QFileInfo::exists(path) && !changedOutside.contains(path) && !confirmed.contains(path))
            return "file deleted without a Yes: " + path;
    }
    for (int row = 0; row < list->count(); ++row) {
        const QVariant pathData = list->item(row)->data(PathRole);
        // The placeholder, once the last photo has gone: alone, and no photo's.
        if (!pathData.isValid()) {
            if (list->count() != 1 || list->item(row)->text() != "No images found!")
                return "a row without a path besides the photos: " + list->item(row)->text();
            continue;
        }
        const QString path = pathData.toString();
        if (!initial.contains(path))
            return "row with a path never found: " + path;
        if (!QFileInfo::exists(path) && !changedOutside.contains(path))
            return "row left behind for a deleted file: " + path;
    }
    // Rows go for a Yes, or because their file went (or became a folder) outside the browser.
    QStringList rowsAfter = rowPaths();
    int goneForYes = 0;
    for (const QString &path : rowsBefore) {
        if (!rowsAfter.removeOne(path) && !changedOutside.contains(path))
            ++goneForYes;
    }
    if (goneForYes > yesAnswers - yesBefore)
        return QString("%1 rows went with %2 Yes answers")
                .arg(goneForYes)
                .arg(yesAnswers - yesBefore);
    if (!rowsAfter.isEmpty())
        return "rows appeared";
    if (imageWindows(*window).size() > 1)
        return "more than one image window";
    return {};
}

QString Session::checkSequenceEnds()
{
    // Let the start-up timer run if the steps were quicker, then play the remaining timers.
    if (!QTest::qWaitFor([this] { return list->iconSize() == QSize(100, 100); }, 2000))
        return "thumbnail loading never started";
    QSignalSpy results(loader, &ImageLoader::iconLoaded);
    const int calls = 2 * int(initial.size()) + 2;
    for (int i = 0; i < calls; ++i)
        QMetaObject::invokeMethod(loader, "doLoadIcon");
    // Each call is answered once its work is done, without waiting for it.
    if (!QTest::qWaitFor([&] { return results.size() >= calls; }, 10000))
        return "thumbnail timers not answered";
    // Once ended, a timer firing again repeats the last request: no new row is asked for.
    const QString last = results.last().at(0).toString();
    const qsizetype answered = results.size();
    QMetaObject::invokeMethod(loader, "doLoadIcon");
    if (!QTest::qWaitFor([&] { return results.size() > answered; }, 10000))
        return "thumbnail timer not answered";
    if (results.last().at(0).toString() != last)
        return "thumbnail sequence did not end";

    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        const QString path = item->data(PathRole).toString();
        const bool untouched = !changedOutside.contains(path) && !path.endsWith("p3.jpg");
        if (untouched && item->icon().isNull())
            return "row without thumbnail after the sequence ended: " + path;
    }
    return {};
}

QString Session::run(int steps)
{
    for (int i = 0; i < steps; ++i) {
        const QStringList rowsBefore = rowPaths();
        const int yesBefore = yesAnswers;
        log << QString("%1: %2").arg(i).arg(step());
        const QString broken = checkInvariants(rowsBefore, yesBefore);
        if (!broken.isEmpty())
            return broken + "\n" + log.join('\n');
    }
    const QString broken = checkSequenceEnds();
    return broken.isEmpty() ? QString() : broken + "\n" + log.join('\n');
}

} // namespace

class tst_RandomInteraction : public QObject
{
    Q_OBJECT

private slots:
    void randomUseKeepsInvariants();
};

void tst_RandomInteraction::randomUseKeepsInvariants()
{
    const QByteArray jpeg = photoLikeJpeg(QSize(48, 36), false);
    bool replay = false;
    const quint32 only = quint32(qEnvironmentVariableIntValue("SNAPDECK_SEED", &replay));
    const quint32 first
            = replay ? only : quint32(qEnvironmentVariableIntValue("SNAPDECK_FIRST_SEED"));
    const int count = replay ? 1 : qMax(1, qEnvironmentVariableIntValue("SNAPDECK_SEEDS"));

    for (quint32 seed = first; seed < first + quint32(count); ++seed) {
        Session session(seed, jpeg);
        const QString broken = session.run(25);
        if (replay)
            qInfo("seed %u:\n%s", seed, qPrintable(session.record()));
        if (!broken.isEmpty()) {
            qWarning("seed %u failed (replay with SNAPDECK_SEED=%u):\n%s", seed, seed,
                     qPrintable(broken));
            QFAIL(qPrintable(QString("seed %1: %2").arg(seed).arg(broken.section('\n', 0, 0))));
        }
    }
    qInfo("%d random sequences from seed %u kept every invariant", count, first);
}

QTEST_MAIN(tst_RandomInteraction)
#include "tst_randominteraction.moc"
