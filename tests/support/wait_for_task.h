// SPDX-License-Identifier: MIT
#pragma once

// QCoro 0.8's waitFor never returns when the awaited task throws: the failure
// stays in a coroutine nobody awaits and the nested event loop keeps running.
// waitForTask blocks the same way but hands the failure back to the test.
#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace test_support {

template <typename T> QCoro::Task<std::optional<T>> catchingFailure(QCoro::Task<T> task, std::exception_ptr &failure)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> catchingFailure(QCoro::Task<> task, std::exception_ptr &failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return true;
}

} // namespace test_support

template <typename T> T waitForTask(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto result = QCoro::waitFor(test_support::catchingFailure(std::move(task), failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}
