/*
 * Plans the selected entries in order into a queue and hands the stored or deflated ones, in
 * batches, to the pool while the calling thread takes them from the front with current() and
 * pop(). Workers mark each job finished under m_mutex and notify m_cv, which wait() watches.
 * m_planned and m_taken count entries planned and popped, and current() refills once half a window
 * or less is planned ahead.
 */
#include "zip_engine/DecodeScheduler.h"

namespace zip_engine::detail {

namespace {

// A batch ends at kBatchEntries entries or kBatchBytes of data.
constexpr int kBatchEntries = 64;
constexpr qint64 kBatchBytes = 1 << 20;

} // namespace

bool decodedInHouse(const Entry &e) {
    return !e.aes() && !(e.flags & records::kFlagStrongEncryption) &&
           (e.method == records::kMethodStored || e.method == records::kMethodDeflated);
}

DecodeScheduler::DecodeScheduler(const ArchiveIndex &idx, int archiveFd, QThreadPool &pool,
                                 ExtractPlanner &planner, const std::vector<quint32> &selected,
                                 const QByteArray &password)
    : m_idx(idx), m_fd(archiveFd), m_pool(pool), m_planner(planner), m_selected(selected),
      m_password(password), m_archiveId(newArchiveId()),
      m_window(size_t(qMax(4, pool.maxThreadCount() * 4) * 64)) {}

DecodeScheduler::~DecodeScheduler() {
    m_cancel = true;
    // Workers hold pointers into m_queue's jobs, so the queue is walked only after every task has
    // returned.
    m_pool.waitForDone();
    // What the method did not take leaves nothing behind: files decoded ahead (a job that failed
    // or was cancelled removed its own) and the folders made for them, latest first.
    for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it) {
        ScheduledEntry &s = *it;
        // The flag is true only for a worker job that ended Ok.
        ExtractPlanner::discard(s.plan, s.work && s.work->job.status == DecodeStatus::Ok);
    }
}

void DecodeScheduler::setUp(DecodeJob &job, const Entry &e, const QString &out,
                            const QByteArray &pw) const {
    job.entry = &e;
    job.index = &m_idx;
    job.archiveFd = m_fd;
    job.archiveSize = m_idx.fileSize;
    job.archiveId = m_archiveId;
    job.delta = m_idx.delta;
    job.password = pw;
    job.outputHost = out;
}

void DecodeScheduler::flushBatch() {
    if (m_batch.empty()) {
        return;
    }
    // The task owns the moved batch; m_batch is cleared after it because a moved-from vector's
    // contents are unspecified.
    m_pool.start([this, jobs = std::move(m_batch)] {
        for (DecodeWork *w : jobs) {
            if (m_cancel.load(std::memory_order_relaxed)) {
                w->job.status = DecodeStatus::Cancelled; // nothing written after a cancel
            } else {
                decodeEntry(w->job);
            }
            {
                std::lock_guard lock(m_mutex);
                w->finished = true;
            }
            m_cv.notify_all();
        }
    });
    m_batch.clear();
}

void DecodeScheduler::fill(size_t upTo) {
    qint64 batchBytes = 0;
    while (m_planned < m_selected.size() && m_planned <= upTo) {
        ScheduledEntry s;
        s.plan = m_planner.plan(m_selected[m_planned++]);
        const Entry &e = m_idx.entries[s.plan.entry];
        // Skipped entries, folders and entries decodeEntry() cannot handle are queued with no
        // work, for the caller to handle.
        if (s.plan.skip < 0 && !s.plan.dir && decodedInHouse(e)) {
            s.work = std::make_unique<DecodeWork>();
            setUp(s.work->job, e, s.plan.write, m_password);
            s.work->job.cancel = &m_cancel;
            m_batch.push_back(s.work.get());
            batchBytes += qint64(e.compressedSize);
            if (int(m_batch.size()) >= kBatchEntries || batchBytes >= kBatchBytes) {
                flushBatch();
                batchBytes = 0;
            }
        }
        m_queue.push_back(std::move(s));
    }
    flushBatch();
}

ScheduledEntry &DecodeScheduler::current() {
    // With a window of 256 and nothing taken, this plans entries 0 to 256; with 257 planned it
    // runs again once 129 are taken.
    if (m_planned <= m_taken + m_window / 2) {
        fill(m_taken + m_window); // in runs, so that batches fill
    }
    return m_queue.front();
}

void DecodeScheduler::pop() {
    m_queue.pop_front();
    ++m_taken;
}

} // namespace zip_engine::detail
