/*
 * Picks the logger model when MakeLoggerModel gives one, else a SimDevice, then wraps it with
 * WithTranscript when a transcript file is named.
 */
#include "sim/model_factory.h"

#include "sim/logger_model.h"
#include "sim/sim_device.h"
#include "sim/transcript_model.h"

std::unique_ptr<DeviceModel> MakeDeviceModel(const SimOptions& options) {
  std::unique_ptr<DeviceModel> model = MakeLoggerModel(options);
  if (!model) model = std::make_unique<SimDevice>(options);
  if (!options.transcript.empty()) model = WithTranscript(std::move(model), options.transcript);
  return model;
}
