#pragma once

// Operation queues. An OperationQueue runs its operations on worker threads of its own, at most
// maxConcurrentOperationCount at a time, starting them in the order they were added. The main
// operation queue runs its operations on the main run loop instead. An operation's cancelled flag
// may be read and set from any thread; a cancelled operation that has not started never runs its
// body, and its completion handler runs whatever the outcome.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace core {

class OperationQueue;

class Operation : public std::enable_shared_from_this<Operation> {
  public:
    Operation() = default;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    virtual ~Operation() = default;

    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return state_.load() == State::executing; }
    bool isFinished() const { return state_.load() == State::finished; }

    // Sets the cancelled flag. Subclasses that can stop a running body early override this and
    // call the base first.
    virtual void cancel() { cancelled_.store(true); }

    // Runs once the operation has finished, on the thread that ran it (or would have run it).
    void setCompletionBlock(std::function<void()> block);

    // Blocks the caller until the operation has finished.
    void waitUntilFinished();

  protected:
    // The body. Long bodies check isCancelled() and return early.
    virtual void main() = 0;
    // Runs in place of the body when the operation was cancelled before it started.
    virtual void cancelledBeforeStart() {}

  private:
    friend class OperationQueue;
    enum class State { waiting, executing, finished };

    // Runs the body unless cancelled, then the completion block.
    void start();

    std::atomic<bool> cancelled_{false};
    std::atomic<State> state_{State::waiting};
    std::mutex mutex_;
    std::condition_variable finished_;
    std::function<void()> completion_;
};

class BlockOperation final : public Operation {
  public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    static std::shared_ptr<BlockOperation> create(std::function<void()> block) {
        return std::make_shared<BlockOperation>(std::move(block));
    }

  protected:
    void main() override { block_(); }

  private:
    std::function<void()> block_;
};

class OperationQueue {
  public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1; // one worker per core

    OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;
    // Waits until every operation has finished, then joins the workers.
    ~OperationQueue();

    // The queue whose operations run on the main run loop, one at a time.
    static OperationQueue& mainQueue();

    void setMaxConcurrentOperationCount(int count);
    // The name its worker threads carry (as the system shows threads: at most 15 bytes are kept);
    // set before the first operation is added.
    void setName(std::string name);
    int maxConcurrentOperationCount() const;

    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<BlockOperation> addOperationWithBlock(std::function<void()> block);

    // The operations not yet finished, running ones first, then the waiting ones in order.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    // Cancels every operation not yet finished: waiting ones never run their bodies, running ones
    // see their flag set (and their cancel() override called).
    void cancelAllOperations();
    // Blocks the caller until no operation is waiting or running. Not on the main queue.
    void waitUntilAllOperationsAreFinished();

  private:
    struct MainTag {};
    explicit OperationQueue(MainTag);

    void workerLoop();
    std::string name_;
    void startWorkersLocked();
    int effectiveMaxLocked() const;
    void runOnMain();

    const bool isMain_ = false;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable allFinished_;
    std::deque<std::shared_ptr<Operation>> waiting_;
    std::vector<std::shared_ptr<Operation>> running_;
    std::vector<std::thread> workers_;
    int maxConcurrent_ = kDefaultMaxConcurrentOperationCount;
    bool shuttingDown_ = false;
};

} // namespace core
