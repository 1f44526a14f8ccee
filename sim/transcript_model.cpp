/*
 * Wraps another device model so that every byte the host sends is written to a file before the
 * wrapped model sees it. Every other event is forwarded unchanged. WithTranscript opens the file
 * and hands its ownership to the wrapper, which closes it when the wrapper is destroyed.
 */
#include "sim/transcript_model.h"

#include <cerrno>
#include <cstring>

namespace {

class TranscriptModel : public DeviceModel {
 public:
  TranscriptModel(std::unique_ptr<DeviceModel> inner, std::FILE* file)
      : inner_(std::move(inner)), file_(file) {}
  ~TranscriptModel() override { std::fclose(file_); }
  // Copying is deleted so that only one object holds the FILE and closes it.
  TranscriptModel(const TranscriptModel&) = delete;
  TranscriptModel& operator=(const TranscriptModel&) = delete;

  void OnHostOpen(SimLink& link) override { inner_->OnHostOpen(link); }
  void OnHostClose(SimLink& link) override { inner_->OnHostClose(link); }
  void OnBytes(std::string_view bytes, SimLink& link) override {
    // Written before the device acts on them, and flushed: a reader never misses a byte that
    // was answered.
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
    inner_->OnBytes(bytes, link);
  }
  void OnTick(SimLink& link) override { inner_->OnTick(link); }
  void CutPower(SimLink& link) override { inner_->CutPower(link); }

 private:
  std::unique_ptr<DeviceModel> inner_;
  std::FILE* file_;
};

}  // namespace

std::unique_ptr<DeviceModel> WithTranscript(std::unique_ptr<DeviceModel> model, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  // If the file can't be opened, the device model is returned unwrapped, so the simulator runs
  // without a transcript.
  if (file == nullptr) {
    std::fprintf(stderr, "quilbsl-sim: the transcript \"%s\" can't be written: %s\n", path.c_str(),
                 std::strerror(errno));
    return model;
  }
  return std::make_unique<TranscriptModel>(std::move(model), file);
}
