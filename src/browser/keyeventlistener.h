// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

// Tells keyboard use from touch use: a key press means keyboard mode (except the key that asks for
// touch mode), a mouse press means touch mode. No event is consumed.
class KeyEventListener : public QObject
{
    Q_OBJECT

public:
    explicit KeyEventListener(QObject *parent = nullptr);

signals:
    void keyboardEnabled();
    void keyboardDisabled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
