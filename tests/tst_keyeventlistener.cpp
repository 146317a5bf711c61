// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browser/keyeventlistener.h"
#include "browser/mainwindow.h"
#include "testsupport.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

using namespace TestSupport;

namespace {

// Records the events that reach it, to show that the filter let them through.
class EventSink : public QObject
{
public:
    // Types in order of arrival. The test compares the whole list, so a second delivery fails it
    // just as a missing one does.
    QList<QEvent::Type> seen;

    bool event(QEvent *e) override
    {
        // An event that a filter swallows does not get as far as event(), so an entry here means
        // the filter returned false for it.
        seen.append(e->type());
        return QObject::event(e);
    }
};

// The table's rows name a kind of event and the test builds the event itself from that and the
// key.
enum class Kind { KeyPress, KeyRelease, MousePress, MouseRelease, Paint };

} // namespace

// addColumn and QFETCH carry a Kind through Qt's meta type system. The macro specialises a
// template of the global namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(Kind)

class tst_KeyEventListener : public QObject
{
    Q_OBJECT

private slots:
    void filterTellsKeyboardFromTouch_data();
    void filterTellsKeyboardFromTouch();

    void modeSwitchFollowsStateTable_data();
    void modeSwitchFollowsStateTable();
    void repeatedSwitchChangesNothing();
};

void tst_KeyEventListener::filterTellsKeyboardFromTouch_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("key");
    // The last two columns are numbers of emissions, not flags: 1 means the signal came exactly
    // once.
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("disabled");

    // Launch8 is the one key press here that counts as touch. Launch7 and ordinary keys such as A
    // and Escape count as keyboard.
    QTest::newRow("touch-mode key") << Kind::KeyPress << int(Qt::Key_Launch8) << 0 << 1;
    QTest::newRow("keyboard-mode key") << Kind::KeyPress << int(Qt::Key_Launch7) << 1 << 0;
    QTest::newRow("letter") << Kind::KeyPress << int(Qt::Key_A) << 1 << 0;
    QTest::newRow("escape") << Kind::KeyPress << int(Qt::Key_Escape) << 1 << 0;
    QTest::newRow("mouse press") << Kind::MousePress << 0 << 0 << 1;
    // Even the touch-mode key is silent on release, so pressing and releasing it switches once,
    // not twice.
    QTest::newRow("key release") << Kind::KeyRelease << int(Qt::Key_Launch8) << 0 << 0;
    QTest::newRow("mouse release") << Kind::MouseRelease << 0 << 0 << 0;
    QTest::newRow("paint") << Kind::Paint << 0 << 0 << 0;
}

void tst_KeyEventListener::filterTellsKeyboardFromTouch()
{
    QFETCH(Kind, kind);
    QFETCH(int, key);
    QFETCH(int, enabled);
    QFETCH(int, disabled);

    EventSink target;
    KeyEventListener listener(nullptr);
    target.installEventFilter(&listener);
    QSignalSpy enabledSpy(&listener, &KeyEventListener::keyboardEnabled);
    QSignalSpy disabledSpy(&listener, &KeyEventListener::keyboardDisabled);

    // sendEvent leaves ownership with the caller, unlike postEvent, so the scoped pointer frees
    // the event when the test ends.
    QScopedPointer<QEvent> event;
    switch (kind) {
    case Kind::KeyPress:
    case Kind::KeyRelease:
        event.reset(new QKeyEvent(kind == Kind::KeyPress ? QEvent::KeyPress : QEvent::KeyRelease,
                                  key, Qt::NoModifier));
        break;
    case Kind::MousePress:
    case Kind::MouseRelease:
        // The fourth argument is the button that changed, the fifth the buttons held afterwards: a
        // press includes the left button there, a release no longer does.
        event.reset(new QMouseEvent(
                kind == Kind::MousePress ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                kind == Kind::MousePress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
        break;
    case Kind::Paint:
        event.reset(new QPaintEvent(QRect(0, 0, 10, 10)));
        break;
    }
    const QEvent::Type type = event->type();
    // Delivery is synchronous: the filter and the target have both run when this returns, so the
    // counts can be read without an event loop.
    QCoreApplication::sendEvent(&target, event.data());

    QCOMPARE(enabledSpy.count(), enabled);
    QCOMPARE(disabledSpy.count(), disabled);
    // One entry of the type sent: the event goes through even when it has made the listener emit a
    // signal.
    QCOMPARE(target.seen, QList<QEvent::Type> {type});
}

void tst_KeyEventListener::modeSwitchFollowsStateTable_data()
{
    // The calls are names of window slots, run in order. The other two columns describe the list
    // after the last call, not after each one.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("focused");

    QTest::newRow("start, keyboard")
            << QStringList {"keyboardEnabled"} << int(Qt::StrongFocus) << true;
    QTest::newRow("start, touch") << QStringList {"keyboardDisabled"} << int(Qt::NoFocus) << false;
    QTest::newRow("keyboard, then touch")
            << QStringList {"keyboardEnabled", "keyboardDisabled"} << int(Qt::NoFocus) << false;
    // Ends as the "start, keyboard" row does, so an earlier switch to touch leaves no trace.
    QTest::newRow("touch, then keyboard")
            << QStringList {"keyboardDisabled", "keyboardEnabled"} << int(Qt::StrongFocus) << true;
    QTest::newRow("touch, keyboard, touch")
            << QStringList {"keyboardDisabled", "keyboardEnabled", "keyboardDisabled"}
            << int(Qt::NoFocus) << false;
}

void tst_KeyEventListener::modeSwitchFollowsStateTable()
{
    QFETCH(QStringList, calls);
    QFETCH(int, policy);
    QFETCH(bool, focused);

    PicturesFolder pictures;
    QVERIFY(writeJpeg(pictures.filePath("a.jpg"), QSize(16, 16)));
    MainWindow window;
    window.show();
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // focus checks could fail for reasons outside the slots.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QListWidget *list = listOf(window);

    // invokeMethod returns false for a name it cannot find, so a renamed slot fails here. The
    // window lives in this thread, so the slot has finished when the call returns.
    for (const QString &slot : calls)
        QVERIFY(QMetaObject::invokeMethod(&window, slot.toLatin1().constData()));
    QCOMPARE(int(list->focusPolicy()), policy);
    QCOMPARE(list->hasFocus(), focused);
}

void tst_KeyEventListener::repeatedSwitchChangesNothing()
{
    PicturesFolder pictures;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QListWidget *list = listOf(window);

    QVERIFY(QMetaObject::invokeMethod(&window, "keyboardEnabled"));
    QVERIFY(list->hasFocus());
    // Changes the focus behind the window's back. A second keyboardEnabled that did its work again
    // would give the list the focus back.
    list->clearFocus();
    QVERIFY(QMetaObject::invokeMethod(&window, "keyboardEnabled"));
    QVERIFY(!list->hasFocus());

    QVERIFY(QMetaObject::invokeMethod(&window, "keyboardDisabled"));
    QCOMPARE(list->focusPolicy(), Qt::NoFocus);
    // The same trick for touch mode: policy and focus are set by hand to the keyboard state, and a
    // second keyboardDisabled that acted would put the policy back to NoFocus.
    list->setFocusPolicy(Qt::StrongFocus);
    list->setFocus();
    QVERIFY(QMetaObject::invokeMethod(&window, "keyboardDisabled"));
    QCOMPARE(list->focusPolicy(), Qt::StrongFocus);
    QVERIFY(list->hasFocus());
}

QTEST_MAIN(tst_KeyEventListener)
#include "tst_keyeventlistener.moc"
