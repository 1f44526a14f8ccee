#pragma once
// A device model that also writes every byte the host sent to a file, exactly as received, so
// that a test or a curious user can see what a host said to the device.

#include <cstdio>
#include <memory>
#include <string>

#include "sim/sim_link.h"

// model wrapped so that received bytes are appended to the file at path (created afresh).
// Returns model unchanged (and says why on stderr) when the file can't be created.
std::unique_ptr<DeviceModel> WithTranscript(std::unique_ptr<DeviceModel> model, const std::string& path);
