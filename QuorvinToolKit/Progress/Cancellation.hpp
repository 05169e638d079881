// Cooperative cancellation of work running off the main thread: whoever started the work
// cancels the token; the work polls it and, when it gives up, throws CancellationError.
// Tokens are cheap to copy and share one flag; any thread may cancel or poll.
#pragma once

#include <atomic>
#include <exception>
#include <memory>

namespace qtk {

class CancellationToken {
public:
    CancellationToken() : m_cancelled(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { m_cancelled->store(true, std::memory_order_release); }
    [[nodiscard]] bool isCancelled() const { return m_cancelled->load(std::memory_order_acquire); }
    // Throws CancellationError once the token is cancelled.
    void checkCancellation() const;

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

// Thrown by work that noticed its cancellation.
class CancellationError : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "CancellationError()"; }
};

inline void CancellationToken::checkCancellation() const {
    if (isCancelled()) {
        throw CancellationError();
    }
}

} // namespace qtk
