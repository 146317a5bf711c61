// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QThreadPool>

#include <functional>
#include <memory>

// The program's one pool of worker threads: thumbnails, the photo window's decodes, folder scans
// and cache removals all share it, so a phone never has more threads than it has use for. Its
// threads end once they have been idle for a while.

// How many threads the pool keeps for a machine of cores: half the cores, at least 2 (a phone's
// two cores keep one for the GUI thread and the compositor most of the time).
int workerPoolSize(int cores);

// The pool, Qt's global one, sized by workerPoolSize() the first time it is asked for.
QThreadPool *workerPool();

// Work a part of the program hands to the pool, and waits for when it goes: what has not started
// is dropped (it still passes through the pool, doing nothing), what runs is waited for, so a
// task may post its result to its owner for as long as it runs.
class WorkGroup
{
public:
    // Higher runs first among what waits in the pool.
    enum Priority { Background = 0, Thumbnail = 1, Photo = 2 };

    WorkGroup();
    // The same as cancel().
    ~WorkGroup();
    WorkGroup(const WorkGroup &) = delete;
    WorkGroup &operator=(const WorkGroup &) = delete;

    void start(std::function<void()> task, Priority priority = Background);
    // Drops what has not started and waits for what runs. Later start()s run again.
    void cancel();
    // Tasks running now.
    int runningCount() const;

private:
    struct State;
    std::shared_ptr<State> state;
};
