/*
 * Answers channel calls in a test: invoke logs the call, looks up the answer by channel and method
 * and replies later from the event loop, while handlers set by the app wait in appHandlers for a
 * test to call them. An answer has to be entered before the call it serves.
 */
#pragma once
// A messenger for tests: records every call and answers from a table.

#include <zelvori/engine.h>

#include <QTimer>
#include <QCoreApplication>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zelvori::tests {

class FakeMessenger : public engine::Messenger {
public:
    struct Call {
        std::string channel, method;
        engine::Value args;
    };
    using Answer = std::function<engine::Value(const engine::Value& args)>;

    std::vector<Call> calls;
    // channel + "/" + method -> answer; unanswered calls reply "unimplemented".
    std::map<std::string, Answer> answers;
    std::map<std::string, engine::MethodHandler> appHandlers;

    void answer(const std::string& channel, const std::string& method, Answer fn) { answers[channel + "/" + method] = std::move(fn); }

    void invoke(const std::string& channel, const std::string& method, const engine::Value& args, engine::ReplyFn reply) override {
        calls.push_back({channel, method, args});
        auto it = answers.find(channel + "/" + method);
        engine::Value value;
        engine::ChannelError error;
        if (it == answers.end()) error = {"unimplemented", method};
        else value = it->second(args);
        // The answer function has already run; only the reply waits, so a test must let the event
        // loop turn before the caller hears back. The lambda holds copies because invoke has
        // returned by then.
        QTimer::singleShot(0, QCoreApplication::instance(), [reply, value, error] {
            if (reply) reply(value, error);
        });
    }
    void setAppHandler(const std::string& channel, engine::MethodHandler handler) override { appHandlers[channel] = std::move(handler); }
};

}  // namespace zelvori::tests
