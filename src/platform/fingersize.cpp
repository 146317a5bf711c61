// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/fingersize.h"

#include "platform/softkeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace Platform {

namespace {

// Room beside an item's text, so a finger that lands a little off the word still hits it.
constexpr int FingerPadding = 8;

// The application's style with finger-sized menu entries and menu-bar items, spaced apart on the
// bar; everything else, the look of a pressed or chosen item among it, stays the style's own.
class FingerStyle : public QProxyStyle
{
public:
    explicit FingerStyle(QObject *owner)
    {
        // A widget does not own the style it is given.
        setParent(owner);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize fitted = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuBarItem) {
            fitted.rwidth() += 2 * FingerPadding;
            fitted = fitted.expandedTo(FingerKeySize);
        } else if (type == CT_MenuItem) {
            const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
            if (!item || item->menuItemType != QStyleOptionMenuItem::Separator)
                fitted = fitted.expandedTo(QSize(FingerSize, FingerSize));
        }
        return fitted;
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_MenuBarItemSpacing)
            return std::max(FingerKeySpacing, QProxyStyle::pixelMetric(metric, option, widget));
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Switches target between the application's style and FingerStyle as needsFingerSize() decides;
// owned by target.
class FingerFit : public QObject
{
public:
    explicit FingerFit(QWidget *fitted)
        : QObject(fitted)
        , target(fitted)
        , style(new FingerStyle(this))
    {
    }

    void update()
    {
        const bool fingers = needsFingerSize(target);
        if (fingers == fingerSized)
            return;
        fingerSized = fingers;
        // Null gives the widget the application's style back.
        target->setStyle(fingers ? style : nullptr);
    }

    // Decides again whenever window is shown or resized.
    void follow(QWidget *window)
    {
        window->installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            update();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *target;
    FingerStyle *style;
    bool fingerSized = false;
};

} // namespace

bool needsFingerSize(bool touchScreen, const QSize &windowSize)
{
    if (touchScreen)
        return true;
    if (windowSize.isEmpty())
        return false;
    return std::min(windowSize.width(), windowSize.height()) <= HandheldShortSide;
}

bool needsFingerSize(const QWidget *widget)
{
    // A popup or a question stands over the window it belongs to, whose size is the screen's on a
    // phone; a window of its own not shown yet will be on its screen.
    const QWidget *window = widget->isWindow() && widget->parentWidget()
            ? widget->parentWidget()->window()
            : widget->window();
    if (!window->isVisible() && !window->parentWidget() && window->screen())
        return needsFingerSize(hasTouchScreen(), window->screen()->availableSize());
    return needsFingerSize(hasTouchScreen(), window->size());
}

void fitMenu(QMenu *menu)
{
    auto *fit = new FingerFit(menu);
    // Before the menu lays its entries out for this opening.
    QObject::connect(menu, &QMenu::aboutToShow, fit, &FingerFit::update);
}

void fitQuestion(QMessageBox *box)
{
    if (!needsFingerSize(box))
        return;
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        const QSize hint = button->sizeHint();
        button->setMinimumSize(std::max(FingerSize, hint.width() + 2 * FingerPadding),
                               std::max(FingerSize, hint.height()));
    }
}

void fitMenuBar(QMenuBar *bar)
{
    (new FingerFit(bar))->follow(bar->window());
}

} // namespace Platform
