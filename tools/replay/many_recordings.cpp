#include "many_recordings.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "replay_file.h"
#include "text_sink.h"

namespace pexlan::replay {

namespace {
namespace fs = std::filesystem;

// Bytes of one recording's rows held back while an earlier one is written:
// beyond them its replay waits for its turn, so memory stays bounded.
constexpr std::size_t heldBackBytes = 16u << 20;
constexpr std::size_t chunkBytes = 256u << 10;  // rows handed over at a time
const char* const recordingExtensions[] = {".csv", ".tsv", ".txt"};

bool isRecordingName(const fs::path& path) {
    const std::string name = path.filename().string();
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !name.empty() && name[0] != '.' &&
           std::find(std::begin(recordingExtensions), std::end(recordingExtensions), extension) !=
               std::end(recordingExtensions);
}

bool listRecordings(const std::string& directory, std::vector<std::string>& paths,
                    std::string& error) {
    std::error_code failure;
    std::vector<std::string> found;
    for (fs::directory_iterator entry(directory, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        std::error_code notRegular;
        if (isRecordingName(entry->path()) && entry->is_regular_file(notRegular)) {
            found.push_back(entry->path().string());
        }
    }
    if (failure) {
        error = directory + ": cannot list: " + failure.message();
        return false;
    }
    if (found.empty()) {
        error = directory + ": no recordings (files whose names end in .csv, .tsv or .txt)";
        return false;
    }
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
    return true;
}

// What one recording has made so far, waiting for its turn.
struct Slot {
    std::deque<std::string> chunks;
    std::size_t bytes = 0;  // in chunks
    std::string messages;   // lines for standard error
    bool done = false;
    int status = 0;
};

// The recordings' output, written in order as it comes.
class OrderedOutput {
  public:
    explicit OrderedOutput(std::size_t recordings) : slots_(recordings) {}

    // Hands over rows of recording `index`; waits while that recording is
    // not the one being written and holds back too much already.
    void add(std::size_t index, std::string&& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        Slot& slot = slots_[index];
        slot.bytes += chunk.size();
        slot.chunks.push_back(std::move(chunk));
        changed_.notify_all();
        changed_.wait(lock, [&] { return index == head_ || slot.bytes < heldBackBytes; });
    }

    void say(std::size_t index, const std::string& line) {
        const std::lock_guard<std::mutex> lock(mutex_);
        slots_[index].messages += line + "\n";
    }

    void finish(std::size_t index, int status) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slots_[index].done = true;
            slots_[index].status = status;
        }
        changed_.notify_all();
    }

    // Writes every recording's rows and messages in order, as they come;
    // returns the worst status.
    int writeAll(tools::OutputFile& output) {
        int worst = 0;
        for (std::size_t index = 0; index < slots_.size(); ++index) {
            worst = std::max(worst, writeOne(index, output));
        }
        return worst;
    }

  private:
    int writeOne(std::size_t index, tools::OutputFile& output) {
        Slot& slot = slots_[index];
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return slot.done || !slot.chunks.empty(); });
            std::deque<std::string> chunks;
            chunks.swap(slot.chunks);
            slot.bytes = 0;
            const bool done = slot.done;
            changed_.notify_all();
            lock.unlock();
            for (const std::string& chunk : chunks) {
                output.write(chunk);
            }
            lock.lock();
            if (done && slot.chunks.empty()) {
                break;
            }
        }
        std::fputs(slot.messages.c_str(), stderr);
        head_ = index + 1;
        changed_.notify_all();
        return slot.status;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::size_t head_ = 0;  // the recording being written
};

// Rows of one recording, gathered in chunks for the ordered output.
class ChunkSink final : public TextSink {
  public:
    ChunkSink(OrderedOutput& output, std::size_t index) : output_(output), index_(index) {}

    char* room(std::size_t bytes) override {
        const std::size_t used = text_.size();
        text_.resize(used + bytes);
        return text_.data() + used;
    }

    void used(const char* end) override {
        text_.resize(static_cast<std::size_t>(end - text_.data()));
        if (text_.size() >= chunkBytes) {
            handOver();
        }
    }

    void handOver() {
        if (!text_.empty()) {
            output_.add(index_, std::move(text_));
            text_ = std::string();
        }
    }

  private:
    OrderedOutput& output_;
    std::size_t index_;
    std::string text_;
};

void replayInTurn(const ReplayOptions& options, const pexlan_sports::AxisMap* flagMap,
                  const std::string& path, std::size_t index, OrderedOutput& output) {
    ChunkSink sink(output, index);
    FileSettings settings;
    settings.name = path == "-" ? "<stdin>" : path;
    if (options.summary) {
        RowWriter(sink).write((index > 0 ? "\n==> " : "==> ") + path + " <==\n");
    } else {
        settings.rowPrefix = csvField(path) + ",";
    }
    settings.say = [&](const std::string& line) { output.say(index, line); };
    const FileOutcome outcome = replayFile(options, flagMap, path, sink, settings);
    sink.handOver();
    output.finish(index, outcome.status);
}
}  // namespace

std::optional<std::vector<std::string>> recordingsNamed(const std::vector<std::string>& inputs,
                                                        std::string& error) {
    std::vector<std::string> paths;
    for (const std::string& input : inputs) {
        std::error_code ignored;
        if (input != "-" && fs::is_directory(input, ignored)) {
            if (!listRecordings(input, paths, error)) {
                return std::nullopt;
            }
        } else {
            paths.push_back(input);
        }
    }
    return paths;
}

std::string csvField(const std::string& text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        return text;
    }
    std::string field = "\"";
    for (const char c : text) {
        field += c == '"' ? "\"\"" : std::string(1, c);
    }
    return field + "\"";
}

int replayMany(const ReplayOptions& options, const pexlan_sports::AxisMap* flagMap,
               const std::vector<std::string>& paths, tools::OutputFile& output, unsigned jobs) {
    const std::string header = Replay::csvHeader(options);
    if (!header.empty()) {
        output.write("file," + header);
    }
    OrderedOutput ordered(paths.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t index; (index = next++) < paths.size();) {
            replayInTurn(options, flagMap, paths[index], index, ordered);
        }
    };
    std::vector<std::thread> workers;
    const std::size_t threads = std::min<std::size_t>(std::max(jobs, 1u), paths.size());
    for (std::size_t i = 0; i < threads; ++i) {
        workers.emplace_back(work);
    }
    const int status = ordered.writeAll(output);
    for (std::thread& worker : workers) {
        worker.join();
    }
    return status;
}

}  // namespace pexlan::replay
