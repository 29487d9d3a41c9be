/*
 * Makes the .bz2 copies of a list of files on several threads and gathers the digests and lengths
 * of each file and its copy. CompressAll shares out job indexes under one mutex; each worker runs
 * CompressFile, which tries ReuseEarlier first and otherwise streams the source through bzip2. The
 * calling thread only shows progress until the workers have ended, then joins them and returns the
 * results or rethrows the first failure. The progress byte count is one counter for the whole
 * process, reset by CompressAll, so runs of CompressAll must not overlap if it is to mean
 * anything.
 */
#include "Tools/publish/Compressor.h"

#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <numeric>
#include <thread>

#include "Platform/Digest.h"
#include "Platform/Files.h"
#include "Tools/publish/PublishError.h"

namespace publish {

namespace {

// Size of each read and write buffer, 1 MiB; it must fit the unsigned counts of bz_stream, to
// which it is cast.
constexpr std::size_t kBlockBytes = 1 << 20;

// Bytes read so far by every worker, for the progress line.
std::atomic<std::uint64_t> bytes_read_total{0};

// One running digest (MD5 or SHA-256) of a file's content.
struct DigestContext {
  // The name is kept as a bare pointer, so it must outlive the object; the callers pass string
  // literals.
  DigestContext(platform::DigestAlgorithm algorithm, const char* name) : digest(algorithm), name(name) {
    if (!digest.Valid()) throw PublishError(std::string("cannot start an ") + name + " digest");
  }

  // Ends the digest, so it is called once, after the last Update. Each byte gives its high half
  // first: 0x3A becomes "3a".
  std::string FinishHex() {
    std::vector<std::uint8_t> bytes(digest.Size());
    if (!digest.Finish(bytes)) throw PublishError(std::string("cannot finish an ") + name + " digest");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : bytes) {
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    return hex;
  }

  platform::Digest digest;
  const char* name;
};

// One bzip2 compression stream; released with the object.
struct Bzip2Stream {
  // If this throws, the destructor does not run, so BZ2_bzCompressEnd only sees a stream that was
  // started.
  Bzip2Stream() {
    if (BZ2_bzCompressInit(&stream, 9, 0, 0) != BZ_OK) throw PublishError("cannot start bzip2 compression");
  }
  ~Bzip2Stream() { BZ2_bzCompressEnd(&stream); }
  // libbz2 keeps a pointer back to the bz_stream it was started on, so the struct must stay where
  // it is.
  Bzip2Stream(const Bzip2Stream&) = delete;
  Bzip2Stream& operator=(const Bzip2Stream&) = delete;

  // The zeroed struct leaves the allocator pointers null, which makes libbz2 use malloc and free.
  bz_stream stream{};
};

// The digests and length of a file's content; nullopt when it cannot be read (the
// compression that follows then names the fault).
struct ContentDigests {
  std::string md5;
  std::string sha256;
  std::uint64_t length = 0;
};

// One pass feeds both digests through the caller's block. The length is counted from the bytes
// read, so it matches what was digested even if the file has changed size since it was listed.
std::optional<ContentDigests> DigestFile(const std::filesystem::path& source, std::vector<char>& block) {
  platform::FileHandle input = platform::FileHandle::OpenForRead(source.string());
  if (!input.Valid()) return std::nullopt;
  DigestContext md5(platform::DigestAlgorithm::Md5, "MD5");
  DigestContext sha256(platform::DigestAlgorithm::Sha256, "SHA-256");
  std::uint64_t length = 0;
  for (;;) {
    const auto read = input.Read(block.data(), block.size());
    if (!read) return std::nullopt;
    if (*read == 0) break;
    if (!md5.digest.Update(block.data(), *read) || !sha256.digest.Update(block.data(), *read)) return std::nullopt;
    length += *read;
  }
  return ContentDigests{md5.FinishHex(), sha256.FinishHex(), length};
}

// SHA-256 of a file's bytes; nullopt when it cannot be read.
std::optional<std::string> FileSha256(const std::filesystem::path& file, std::vector<char>& block) {
  platform::FileHandle input = platform::FileHandle::OpenForRead(file.string());
  if (!input.Valid()) return std::nullopt;
  DigestContext sha256(platform::DigestAlgorithm::Sha256, "SHA-256");
  for (;;) {
    const auto read = input.Read(block.data(), block.size());
    if (!read) return std::nullopt;
    if (*read == 0) break;
    if (!sha256.digest.Update(block.data(), *read)) return std::nullopt;
  }
  return sha256.FinishHex();
}

// The earlier copy put at the job's destination when the file is unchanged:
// a hard link where the file system allows one, else a copy. Nothing writes into
// a published copy, so sharing it with the earlier output is safe.
std::optional<CompressionResult> ReuseEarlier(const CompressionJob& job, std::vector<char>& block) {
  const CompressionJob::Earlier& earlier = *job.earlier;
  // The tests run from cheap to costly: lengths and file type first, and the whole source is read
  // only when those agree.
  if (earlier.length != job.bytes) return std::nullopt;
  std::error_code error;
  // symlink_status does not follow links, so a symbolic link in place of the earlier copy is
  // refused.
  const std::filesystem::file_status status = std::filesystem::symlink_status(earlier.copy, error);
  if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
  if (std::filesystem::file_size(earlier.copy, error) != earlier.size || error) return std::nullopt;
  const std::optional<ContentDigests> content = DigestFile(job.source, block);
  if (!content || content->length != earlier.length || content->md5 != earlier.md5) return std::nullopt;
  if (!earlier.sha256.empty() && content->sha256 != earlier.sha256) return std::nullopt;
  // A failure here is overwritten by the next call. If the folder is missing, the link and the
  // copy fail too, and the job falls back to compression.
  std::filesystem::create_directories(job.destination.parent_path(), error);
  std::filesystem::create_hard_link(earlier.copy, job.destination, error);
  if (error) {
    error.clear();
    if (!std::filesystem::copy_file(earlier.copy, job.destination, error) || error) {
      // Clears away a partly written copy before CompressFile creates the destination anew.
      std::filesystem::remove(job.destination, error);
      return std::nullopt;
    }
  }
  // The copy's digest from the bytes now linked: the earlier list's word is not
  // taken for the name it is served under.
  const std::optional<std::string> copy_sha256 = FileSha256(job.destination, block);
  if (!copy_sha256) {
    std::filesystem::remove(job.destination, error);
    return std::nullopt;
  }
  // Counted only once reuse has succeeded. An attempt that fails adds nothing, so the compression
  // that follows does not count the same file twice.
  bytes_read_total += content->length;
  return CompressionResult{content->md5, earlier.size, content->length, content->sha256, *copy_sha256,
                           CompressionResult::Source::Reused};
}

}  // namespace

CompressionResult CompressFile(const CompressionJob& job) {
  // The block is freed before the two compression buffers are allocated. A nullopt simply moves on
  // to compression.
  if (job.earlier) {
    std::vector<char> block(kBlockBytes);
    if (std::optional<CompressionResult> reused = ReuseEarlier(job, block)) return *reused;
  }
  // Always throws. The code after each call relies on that, for example when it dereferences a
  // read result.
  const auto fail = [&](const std::string& what, const platform::SystemError& error) {
    throw PublishError("\"" + job.shown_as + "\": " + what + " (" + error.text + ")");
  };
  platform::FileHandle input = platform::FileHandle::OpenForRead(job.source.string());
  if (!input.Valid()) fail("cannot open for reading", input.Error());
  std::error_code folder_error;
  // The error is not examined, because creating the file just below fails in that case and reports
  // the fault.
  std::filesystem::create_directories(job.destination.parent_path(), folder_error);
  platform::FileHandle output = platform::FileHandle::CreateForWrite(job.destination.string());
  if (!output.Valid()) fail("cannot create its copy \"" + job.destination.string() + "\"", output.Error());

  DigestContext md5(platform::DigestAlgorithm::Md5, "MD5");
  DigestContext sha256(platform::DigestAlgorithm::Sha256, "SHA-256");
  DigestContext copy_sha256(platform::DigestAlgorithm::Sha256, "SHA-256");
  Bzip2Stream bzip2;
  std::vector<char> in(kBlockBytes), out(kBlockBytes);
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
  const auto drain = [&](int action) {
    // Runs the compressor over the pending input (or to the stream's end for
    // BZ_FINISH), writing every output block.
    for (;;) {
      // Each pass gets the whole output buffer, so what was produced is its size less avail_out:
      // with 1,000,000 of 1,048,576 bytes left over, 48,576 are written.
      bzip2.stream.next_out = out.data();
      bzip2.stream.avail_out = static_cast<unsigned>(out.size());
      const int result = BZ2_bzCompress(&bzip2.stream, action);
      if (result < 0) throw PublishError("\"" + job.shown_as + "\": bzip2 compression failed (" + std::to_string(result) + ")");
      const std::size_t produced = out.size() - bzip2.stream.avail_out;
      if (produced > 0 && output.Write(out.data(), produced) != produced) fail("cannot write its copy", output.Error());
      if (produced > 0 && !copy_sha256.digest.Update(out.data(), produced)) {
        throw PublishError("\"" + job.shown_as + "\": digest failed");
      }
      compressed += produced;
      // The input is used up, though the library may still hold data it has not put out; later
      // passes deliver it.
      if (action == BZ_RUN && bzip2.stream.avail_in == 0) return;
      // Finishing can take several passes of one buffer each, and only BZ_STREAM_END says that
      // everything is out.
      if (action == BZ_FINISH && result == BZ_STREAM_END) return;
    }
  };
  for (;;) {
    const auto read = input.Read(in.data(), in.size());
    if (!read) fail("cannot read", read.Error());
    const std::size_t count = *read;
    // End of file must not reach drain(BZ_RUN), since libbz2 reports an error when a run has no
    // input. An empty source goes straight to BZ_FINISH and still gives a valid stream.
    if (count == 0) break;
    if (!md5.digest.Update(in.data(), count) || !sha256.digest.Update(in.data(), count)) {
      throw PublishError("\"" + job.shown_as + "\": digest failed");
    }
    bytes_read_total += static_cast<std::uint64_t>(count);
    uncompressed += static_cast<std::uint64_t>(count);
    bzip2.stream.next_in = in.data();
    bzip2.stream.avail_in = static_cast<unsigned>(count);
    drain(BZ_RUN);
  }
  drain(BZ_FINISH);
  // Closed explicitly because a write error may surface only here, and the result must not be
  // returned as complete then.
  if (const platform::Status closed = output.Close(); !closed) fail("cannot write its copy", closed.Error());
  return CompressionResult{md5.FinishHex(), compressed, uncompressed, sha256.FinishHex(), copy_sha256.FinishHex()};
}

namespace {

// Decimal megabytes with one digit: 2,345,678 bytes give "2.3".
std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

void ShowProgress(ProgressDisplay display, std::size_t done, std::size_t count, std::uint64_t total_bytes) {
  const std::string line = "publish: " + std::to_string(done) + " of " + std::to_string(count) + " files, " +
                           Megabytes(bytes_read_total.load()) + " of " + Megabytes(total_bytes) + " MB";
  if (display == ProgressDisplay::InPlace) {
    // The carriage return goes back to the line's start and the escape sequence erases to its end,
    // so a shorter line leaves no remains of a longer one.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

}  // namespace

std::vector<CompressionResult> CompressAll(const std::vector<CompressionJob>& jobs, ProgressDisplay display) {
  // Sized in advance, so each worker writes its own element without the lock and the vector never
  // moves.
  std::vector<CompressionResult> results(jobs.size());
  // Larger files first, so that the last file to finish is a small one.
  std::vector<std::size_t> order(jobs.size());
  // Indexes are sorted, not jobs: sizes 5, 90 and 40 give the order 1, 2, 0, while results keep
  // the job order.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return jobs[a].bytes > jobs[b].bytes; });
  const std::uint64_t total_bytes = std::accumulate(
      jobs.begin(), jobs.end(), std::uint64_t{0}, [](std::uint64_t sum, const CompressionJob& job) { return sum + job.bytes; });

  // Guards next, done, running and failure while workers exist.
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t next = 0, done = 0, running = 0;
  std::exception_ptr failure;
  bytes_read_total = 0;

  const auto work = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex);
        // After a failure no new job is taken, but jobs already under way run to their end.
        if (failure || next == order.size()) break;
        index = order[next++];
      }
      try {
        results[index] = CompressFile(jobs[index]);
        std::lock_guard lock(mutex);
        ++done;
      } catch (...) {
        std::lock_guard lock(mutex);
        // An exception that left a thread's function would end the process, so it is stored for
        // the calling thread; later ones are dropped.
        if (!failure) failure = std::current_exception();
      }
    }
    // Changing running under the mutex keeps the waiting thread from missing the wake-up between
    // its test and its sleep.
    std::lock_guard lock(mutex);
    --running;
    finished.notify_all();
  };

  // hardware_concurrency may return 0 when the number is unknown.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Eight cores and three jobs give three workers. No jobs give one, which finds nothing to do and
  // ends.
  const std::size_t worker_count = std::min<std::size_t>(cores, std::max<std::size_t>(1, jobs.size()));
  std::vector<std::thread> workers;
  // Set before any thread starts, since a quick worker would otherwise count down from zero and
  // wrap round.
  running = worker_count;
  for (std::size_t i = 0; i < worker_count; ++i) workers.emplace_back(work);

  const auto interval = display == ProgressDisplay::InPlace ? std::chrono::milliseconds(200) : std::chrono::seconds(5);
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      const std::size_t shown_done = done;
      // Printing happens without the lock, so a slow terminal does not hold up the workers.
      lock.unlock();
      ShowProgress(display, shown_done, jobs.size(), total_bytes);
      lock.lock();
      // Finished jobs do not wake this wait; the line is renewed at each interval, and the last
      // worker to end cuts the wait short.
      finished.wait_for(lock, interval, [&] { return running == 0; });
    }
  }
  // The workers use this function's locals by reference, so all must have ended before it returns
  // or throws. After the joins, done and failure can be read without the lock.
  for (std::thread& worker : workers) worker.join();
  ShowProgress(display, done, jobs.size(), total_bytes);
  if (display == ProgressDisplay::InPlace) std::fputc('\n', stderr);
  if (failure) std::rethrow_exception(failure);
  return results;
}

}  // namespace publish
