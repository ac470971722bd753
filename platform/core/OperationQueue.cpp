/*
 * Runs operations either on worker threads or, for the main queue, on the main run loop. An added
 * operation enters the waiting list, moves to the running list under the queue's lock, is started
 * without the lock and leaves the running list when its start returns. Waiters and the destructor
 * watch for both lists to be empty, so they also wait for completion blocks. Workers are created
 * as work arrives, up to the limit, and stay until the queue is destroyed.
 */
#include "core/OperationQueue.h"

#include <pthread.h>

#include "core/RunLoop.h"

#include <algorithm>
#include <cassert>

namespace core {

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    completion_ = std::move(block);
}

void Operation::start() {
    if (!isCancelled()) {
        state_.store(State::executing);
        main();
    } else {
        cancelledBeforeStart();
    }
    // The block is swapped out under the lock and called after it is released, so it may use this
    // operation freely. The swap also drops the operation's hold on the block, which breaks a
    // reference cycle if the block captured the operation.
    std::function<void()> completion;
    {
        std::lock_guard lock(mutex_);
        completion.swap(completion_);
        // Set under the mutex so that a waiter can't test the state, miss the change and then
        // sleep through the notify. Waiters may wake before the completion block has run.
        state_.store(State::finished);
    }
    finished_.notify_all();
    if (completion) {
        completion();
    }
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return state_.load() == State::finished; });
}

OperationQueue::OperationQueue() = default;

OperationQueue::OperationQueue(MainTag) : isMain_(true), maxConcurrent_(1) {}

OperationQueue& OperationQueue::mainQueue() {
    static OperationQueue* queue = new OperationQueue(MainTag{}); // lives for the whole process
    return *queue;
}

OperationQueue::~OperationQueue() {
    {
        std::unique_lock lock(mutex_);
        // The shutdown flag is raised only once both lists are empty, because a worker that sees
        // it returns without looking for more work.
        allFinished_.wait(lock, [this] { return waiting_.empty() && running_.empty(); });
        shuttingDown_ = true;
    }
    workAvailable_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    if (isMain_) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        maxConcurrent_ = count;
        // A higher limit may call for more threads. A lower one ends none: the surplus workers
        // stay blocked by the running count in their wait condition.
        startWorkersLocked();
    }
    workAvailable_.notify_all();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

// A limit of zero or less means one operation per core. hardware_concurrency() may answer 0 when
// it can't tell, so at least 1 is used. The caller holds the mutex.
int OperationQueue::effectiveMaxLocked() const {
    if (maxConcurrent_ > 0) {
        return maxConcurrent_;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void OperationQueue::startWorkersLocked() {
    const int wanted = effectiveMaxLocked();
    // No more threads than there is work for: with a limit of 4, two running and one waiting,
    // three workers are enough. The operation must already be in the waiting list when this is
    // called.
    const int needed = std::min<int>(wanted, static_cast<int>(waiting_.size() + running_.size()));
    while (static_cast<int>(workers_.size()) < needed) {
        workers_.emplace_back([this] { workerLoop(); });
    }
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    assert(operation);
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(operation);
        if (!isMain_) {
            startWorkersLocked();
        }
    }
    if (isMain_) {
        // One post for each operation added, and each run takes one operation from the front, so
        // the main loop can handle other events in between.
        RunLoop::main().post([this] { runOnMain(); });
    } else {
        workAvailable_.notify_one();
    }
}

std::shared_ptr<BlockOperation> OperationQueue::addOperationWithBlock(std::function<void()> block) {
    auto op = BlockOperation::create(std::move(block));
    addOperation(op);
    return op;
}

void OperationQueue::runOnMain() {
    std::shared_ptr<Operation> op;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            return;
        }
        op = waiting_.front();
        waiting_.pop_front();
        running_.push_back(op);
    }
    op->start();
    {
        std::lock_guard lock(mutex_);
        running_.erase(std::find(running_.begin(), running_.end(), op));
    }
    allFinished_.notify_all();
}

void OperationQueue::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

void OperationQueue::workerLoop() {
    std::unique_lock lock(mutex_);
    if (!name_.empty()) {
        // Linux refuses thread names longer than 15 bytes plus the terminator, so the name is cut
        // instead of being lost.
        pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    }
    for (;;) {
        // Checking the running count here is what enforces the limit, whatever the number of
        // threads.
        workAvailable_.wait(lock, [this] {
            return shuttingDown_ ||
                   (!waiting_.empty() && static_cast<int>(running_.size()) < effectiveMaxLocked());
        });
        if (shuttingDown_) {
            return;
        }
        std::shared_ptr<Operation> op = waiting_.front();
        waiting_.pop_front();
        running_.push_back(op);
        lock.unlock();
        op->start();
        lock.lock();
        // Found again by pointer, because other workers may have changed the list while the lock
        // was released.
        running_.erase(std::find(running_.begin(), running_.end(), op));
        if (waiting_.empty() && running_.empty()) {
            allFinished_.notify_all();
        }
        // This worker has freed a place, so another may now pass the limit check and take a
        // waiting operation.
        workAvailable_.notify_one();
    }
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Operation>> all(running_.begin(), running_.end());
    all.insert(all.end(), waiting_.begin(), waiting_.end());
    return all;
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return running_.size() + waiting_.size();
}

void OperationQueue::cancelAllOperations() {
    // Walks a copy, so the mutex is not held while cancel() overrides run; they may call back into
    // the queue.
    for (const auto& op : operations()) {
        op->cancel();
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    // Waiting on the main queue from the main thread would block the very loop that has to run its
    // operations.
    assert(!isMain_);
    std::unique_lock lock(mutex_);
    allFinished_.wait(lock, [this] { return waiting_.empty() && running_.empty(); });
}

} // namespace core
