// Test doubles for the engine's ports.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/chain.hpp"
#include "engine/dialogs.hpp"
#include "engine/form.hpp"
#include "engine/shell.hpp"
#include "engine/transfer.hpp"
#include "headless/headless_event_loop.hpp"

namespace korvex::testing {

// A transfer component that answers from a script instead of the network.
class FakeTransfer : public Transfer {
public:
    struct Request {
        Text url, operation, data, headers;
    };

    // Answers OpenURL: the page for url, or throw StepFailure to fail.
    std::function<Text(const Text& url)> page = [](const Text&) { return Text(); };
    std::vector<Text> opened;
    std::vector<Request> executed;
    // When set, Execute raises this failure instead of sending.
    int refuseExecute = 0;

    Text OpenURL(const Text& url) override {
        opened.push_back(url);
        return page(url);
    }

    // Called as a request is sent.
    std::function<void()> sending;

    void Execute(const Text& url, const Text& operation, const Text& data, const Text& headers) override {
        if (refuseExecute != 0) throw StepFailure(refuseExecute, "refused");
        if (sending) sending();
        executed.push_back({url, operation, data, headers});
    }

    // The answer to the last Execute arrives: body to read in chunks.
    void complete(const Text& body) {
        body_ = body;
        read_ = 0;
        StateChanged(icResponseCompleted);
    }
    // The last Execute failed.
    void fail(int code, const Text& info) {
        code_ = code;
        info_ = info;
        StateChanged(icError);
    }

    // Chunk reads: how many were asked for, and which of them (1-based) fail.
    int chunkReads = 0;
    std::vector<int> failingReads;

    Text GetChunk(Number size, DataType) override {
        ++chunkReads;
        for (const int n : failingReads) {
            if (n == chunkReads) throw StepFailure(transfer_failure::kConnectionClosed, "chunk");
        }
        const Text chunk = body_.substr(read_, static_cast<std::size_t>(size.value()));
        read_ += chunk.size();
        return chunk;
    }

    Number ResponseCode() const override { return code_; }
    Text ResponseInfo() const override { return info_; }

private:
    Text body_;
    std::size_t read_ = 0;
    int code_ = 0;
    Text info_;
};

// Message boxes that record what they show and answer from a queue (OK when
// it is empty).
class RecordingDialogs : public Dialogs {
public:
    struct Box {
        Text prompt;
        Buttons buttons;
        Text title;
    };
    std::vector<Box> shown;
    std::deque<Answer> answers;

    Answer MsgBox(const Text& prompt, Buttons buttons, const Text& title) override {
        shown.push_back({prompt, buttons, title});
        if (answers.empty()) return buttons == Buttons::OK ? Answer::OK : Answer::No;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
};

class RecordingShell : public Shell {
public:
    std::vector<Text> opened;
    void Open(const Text& address) override { opened.push_back(address); }
};

// A form on fake ports.
struct FakeWindow {
    HeadlessEventLoop loop;
    FakeTransfer inet1;
    FakeTransfer inet;
    RecordingDialogs dialogs;
    RecordingShell shell;
    Form form;

    explicit FakeWindow(Sites sites = Sites{}) : form(Ports{inet1, inet, loop, dialogs, shell}, std::move(sites)) {}

    Weergave& w() { return form.weergave; }

    void type(const std::string& keys) {
        for (const char c : keys) TypeKey(form, static_cast<unsigned char>(c));
    }
};

}  // namespace korvex::testing
