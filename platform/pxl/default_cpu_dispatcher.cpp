// The default CPU dispatcher: a few worker threads taking tasks from one queue.
#include "pxl/pxl_internal.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace physx {
namespace {

class DefaultDispatcher : public PxDefaultCpuDispatcher {
public:
    explicit DefaultDispatcher(PxU32 threads) : count_(threads > kMaxThreads ? kMaxThreads : threads) {
        for (PxU32 i = 0; i < count_; ++i)
            threads_[i] = std::thread([this] { work(); });
    }
    ~DefaultDispatcher() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (PxU32 i = 0; i < count_; ++i)
            threads_[i].join();
    }
    void submitTask(PxBaseTask &task) override {
        if (count_ == 0) {
            task.run();
            task.release();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(&task);
        }
        wake_.notify_one();
    }
    PxU32 getWorkerCount() const override { return count_; }
    void release() override { pxl_delete(this); }

private:
    static constexpr PxU32 kMaxThreads = 16;
    void work() {
        for (;;) {
            PxBaseTask *task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || queue_.size() > 0; });
                if (queue_.size() == 0) return;
                // First in, first out (the queue stays short: one step task per scene).
                task = queue_[0];
                for (int i = 1; i < queue_.size(); ++i)
                    queue_[i - 1] = queue_[i];
                queue_.pop_back();
            }
            task->run();
            task->release();
        }
    }
    PxU32 count_;
    std::thread threads_[kMaxThreads];
    std::mutex mutex_;
    std::condition_variable wake_;
    btAlignedObjectArray<PxBaseTask *> queue_;
    bool stop_ = false;
};

} // namespace

PxDefaultCpuDispatcher *PxDefaultCpuDispatcherCreate(PxU32 numThreads, PxU32 *) {
    return pxl_new<DefaultDispatcher>(numThreads);
}

} // namespace physx
