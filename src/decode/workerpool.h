// SPDX-FileCopyrightText: 2026 The Snapdeck developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QThreadPool>
#include <QtConcurrent/qtconcurrenttask.h>

#include <functional>
#include <memory>
#include <utility>

// The program's one pool of worker threads: thumbnails, the photo window's decodes, folder scans
// and cache removals all share it, so a phone never has more threads than it has use for. Its
// threads end once they have been idle for a while.
// It is a pool of the program's own, not Qt's global one: Qt's raster engine hands pieces of the
// GUI thread's bigger fills (and of image scaling and conversions) to the global pool and waits
// for them (Qt 6.4 does; later Qt has a pool of its own for them), so a decode running there held
// a frame back until it ended.
// Every thread of it runs behind the GUI thread (WorkerNiceness), from its first task on, whatever
// that task is.

// The threads the program's work may have beside the GUI thread, Qt's pool included: half the
// cores, at least 2 (a phone's two cores keep one for the GUI thread and the compositor most of
// the time). Each is memory and wakeups on a phone.
int threadBudget(int cores);
// How many threads Qt's global pool keeps for the pieces of work Qt hands it: one, as those
// pieces are short and the GUI thread waits for them only while it paints. The GUI thread starts
// it when it hands the workers something and none is alive, so it runs at the GUI thread's
// niceness.
int qtPoolSize(int cores);
// How many threads the pool keeps for a machine of cores: the budget less Qt's, but at least 2, as
// a photo's decode may wait on its thread for its turn at the decoder's memory (decodebudget.h),
// and a pool of one would then make nothing else, not even a thumbnail's pixels read back. Below
// six cores the program so has one thread more than the budget while Qt's is alive.
int workerPoolSize(int cores);

// How far the pool's threads stand back from the thread that first asked for the pool (the GUI
// thread): when every core is busy, as on a phone most of the time, a frame drawn late is seen
// and a decode done a little later is not.
constexpr int WorkerNiceness = 5;

// The pool, made and sized by workerPoolSize() the first time it is asked for (in main(), before
// any other thread). Hand it work through WorkGroup or runOnWorkers(), which begin each task with
// enterWorkerThread(). Asked for on the GUI thread, it sees to Qt's pool first (qtPoolSize()).
QThreadPool *workerPool();

// How many tasks of nothing the GUI thread has handed Qt's pool so far, each to start its thread
// there (for tests).
int qtPoolTasks();

// What every task on the pool does first: the thread takes the pool's niceness, once (Linux keeps
// one per thread, and an unprivileged process cannot lower it again, so it must not depend on which
// task a thread ran first). Its niceness is the process's at the pool's making plus
// WorkerNiceness.
void enterWorkerThread();

// The niceness the pool's threads take.
int workerNiceness();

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

// function on the pool at priority, as QtConcurrent::task() runs it; its future has its result.
template<typename Function>
auto runOnWorkers(Function function, WorkGroup::Priority priority = WorkGroup::Background)
{
    return QtConcurrent::task([work = std::move(function)]() mutable {
               enterWorkerThread();
               return work();
           })
            .onThreadPool(*workerPool())
            .withPriority(priority)
            .spawn();
}
