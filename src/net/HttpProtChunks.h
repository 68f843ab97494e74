#pragma once

// A chunked body as RFC 9112 section 7.1 frames it: size lines, data, the line end after each
// chunk's data and the trailer section, read byte-exact across any split of the bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class HttpChunkReader {
public:
    using DataSink = std::function<void(const char* Data, std::size_t Len)>;

    // Reads Len bytes, handing every piece of chunk data to Sink; stops after the empty line
    // that ends the trailer section, or at the first fault.
    void Read(const char* Data, std::size_t Len, const DataSink& Sink);
    bool Done() const { return step_ == Step::Done; }
    // What is wrong with the chunks; empty while they are sound.
    const std::string& Fault() const { return fault_; }

private:
    enum class Step { Size, SizeBlanks, Extension, SizeLineFeed, Data, DataEnd, DataLineFeed, Trailer, Done };

    void TakeByte(char Byte);
    void AfterSize(char Byte);
    void EndSizeLine();
    void NextChunk();
    void Fail(const std::string& Reason);

    Step step_ = Step::Size;
    std::uint64_t size_ = 0;
    std::uint64_t left_ = 0;
    // Bytes of the size line or trailer line being read, and whether a trailer line holds more
    // than its line end.
    std::size_t lineBytes_ = 0;
    bool lineHasText_ = false;
    std::size_t trailerBytes_ = 0;
    std::string sizeLine_; // its first bytes, as a fault shows them
    std::string fault_;
};
