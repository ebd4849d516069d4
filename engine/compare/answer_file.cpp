#include "engine/compare/answer_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk {

AnswerFile::AnswerFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) return;
  // A directory opens fine and only fails at the first read; refusing it
  // here makes it unreadable however the other file looks.
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    Close();
    return;
  }
  if (S_ISREG(info.st_mode)) {
    // Only a hint; nothing depends on whether it is taken.
    (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
}

AnswerFile::~AnswerFile() { Close(); }

std::ptrdiff_t AnswerFile::ReadBlock(unsigned char* buffer, std::size_t capacity) {
  std::size_t filled = 0;
  while (!ended_ && filled < capacity) {
    const ssize_t got = ::read(fd_, buffer + filled, capacity - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) ended_ = true;
    filled += static_cast<std::size_t>(got);
  }
  if (const void* stop = std::memchr(buffer, kEndOfData, filled)) {
    filled = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - buffer);
    ended_ = true;
  }
  return static_cast<std::ptrdiff_t>(filled);
}

void AnswerFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int AnswerCursor::Refill() {
  while (stop_ == 0) {
    if (file_.Ended()) {
      stop_ = kEnd;
      break;
    }
    const std::ptrdiff_t size = (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed))
                                    ? -1
                                    : file_.ReadBlock(buffer_, kBlockSize);
    if (size < 0) {
      stop_ = kFailed;
      break;
    }
    next_ = buffer_;
    end_ = buffer_ + size;
    if (size > 0) return *next_;
  }
  return stop_;
}

}  // namespace vesk
