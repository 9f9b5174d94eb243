#pragma once

// Test and extraction: entries decoded ahead on worker threads and taken in archive order on the
// calling thread. Not part of the public interface.

#include "zip_engine/EngineInternal.h"
#include "zip_engine/ExtractPlanner.h"

#include <QByteArray>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace zip_engine::detail {

/// Stored and deflated entries without AES or strong encryption: decoded by decodeEntry(); all
/// others go through libzip.
bool decodedInHouse(const Entry &e);

/// One entry being decoded ahead on a worker.
struct DecodeWork {
    DecodeJob job;
    bool finished = false;
};

/// An entry in turn: its plan and, when it was decoded ahead, the worker's job.
struct ScheduledEntry {
    ExtractPlan plan;
    std::unique_ptr<DecodeWork> work;
};

/// Plans the selected entries (through the planner) a window ahead of the one in turn and hands
/// those decodeEntry() can decode to the pool, consecutive small entries together (one task,
/// one wake-up, one read window for many entries); each writes its plan's `write` file. Jobs get
/// the password `password` holds when they are planned. Destroying the scheduler cancels the
/// jobs, waits for the pool and discards every entry not popped (ExtractPlanner::discard()):
/// the method that ends early (Abort, a full disk) leaves only the entries it took.
class DecodeScheduler {
public:
    DecodeScheduler(const ArchiveIndex &idx, int archiveFd, QThreadPool &pool,
                    ExtractPlanner &planner, const std::vector<quint32> &selected,
                    const QByteArray &password);
    ~DecodeScheduler();
    DecodeScheduler(const DecodeScheduler &) = delete;
    DecodeScheduler &operator=(const DecodeScheduler &) = delete;

    /// The entry in turn (there must be one left).
    ScheduledEntry &current();
    /// Done with the entry in turn: what it wrote and made stays.
    void pop();

    /// Waits for the worker's job of `work`, calling progress(uncompressed bytes done) at least
    /// every 50 ms and once when it is done; false when progress returned false.
    template <class Progress> bool wait(DecodeWork &work, const Progress &progress) {
        bool aborted = false;
        std::unique_lock lock(m_mutex);
        while (!work.finished) {
            m_cv.wait_for(lock, std::chrono::milliseconds(50));
            lock.unlock();
            if (!progress(work.job.progress.load())) {
                aborted = true;
            }
            lock.lock();
            if (aborted) {
                break;
            }
        }
        lock.unlock();
        return !aborted && progress(work.job.progress.load());
    }

    /// A job decoding entry `e` to `out` (empty: test only) with `pw`, on this archive.
    void setUp(DecodeJob &job, const Entry &e, const QString &out, const QByteArray &pw) const;

private:
    void fill(size_t upTo);
    void flushBatch();

    const ArchiveIndex &m_idx;
    int m_fd;
    QThreadPool &m_pool;
    ExtractPlanner &m_planner;
    const std::vector<quint32> &m_selected;
    const QByteArray &m_password;
    const quint64 m_archiveId;
    const size_t m_window;
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<ScheduledEntry> m_queue;
    std::vector<DecodeWork *> m_batch;
    size_t m_planned = 0;
    size_t m_taken = 0;
};

} // namespace zip_engine::detail
