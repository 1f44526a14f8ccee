// Quil_protocol: the object, connecting with the access-code login, and logging out.

#include <cstdio>
#include <cstring>

#include "protocol/qp_internal.h"
#include "serial/timing.h"

namespace {

// Owns the link and the sensor that shares its port, connects by identifying the device and
// logging in when it needs it, and disconnects. QPIdentify configures the link, connects, reads
// the version text, and copies identity fields into loggerSettings and deviceType. QPConnect runs
// QPLogin only when the identity asks for it. QPForgetSettings clears everything that save and
// restore hold, so the next restore reads its file.
constexpr const char* kAccessCode = "*4738";
constexpr uint32_t kLoginTries = 3;
constexpr uint32_t kLoginCharPauseMs = 50;
constexpr uint32_t kLoginSettleMs = 100;
constexpr uint32_t kLoginAnswerTimeoutMs = 4000;
constexpr uint32_t kLogoutPauseMs = 100;

}  // namespace

Quil_protocol::Quil_protocol(QuilLog* logIn)
    : link(std::make_unique<SOLIX_Protocol>(logIn)),
      sensor(std::make_unique<QuilSDI12>(logIn, &link->port)),
      log(logIn) {}

// The sensor only points at the link's port, so it goes first.
Quil_protocol::~Quil_protocol() {
  sensor.reset();
  link.reset();
}

// heldType becomes DT_UNKNOWN, so HeldTypeScope then leaves deviceType as it is.
void QPForgetSettings(Quil_protocol& qp) {
  qp.loggerSettings = LoggerSettings{};
  qp.instrumentSettings = InstrumentSettings{};
  qp.userRecords = RecordSet{};
  qp.eqnRecords = RecordSet{};
  qp.settingsHeld = false;
  qp.heldMask = 0;
  qp.heldType = DT_UNKNOWN;
  qp.requestedMask = 0;
  qp.emptyValues = 0;
}

int32_t QPIdentify(Quil_protocol& qp, const char* portName, uint8_t baudIndex, uint32_t tries,
                   DeviceInfo* identity) {
  if (portName == nullptr || *portName == '\0' || identity == nullptr) return -10;

  SolixConnection description{};
  description.port = portName;
  description.kind = kConnSerial;
  description.baudIndex = baudIndex;
  SolixOptions options{};
  options.keepPortOpen = 0;
  // Only serial tries are used; radio tries are zero.
  options.serialTries = tries;
  options.radioTries = 0;
  options.showProgress = 0;
  options.traceMode = 0;
  options.extraWaitMs = 0;
  int32_t r = DeviceOptions(*qp.link, options, 1);
  if (r < 0) {
    QP_LOG(qp, kQPLogFailure,
           "QPConnect received error %d trying to configure SOLIX_Prototcol", r);
    return r;
  }

  LoggerSettings scratch{};
  r = ConnectDevice(*qp.link, &description);
  if (r >= 0) {
    uint32_t mask = 0;
    // With mask 0 this read serves only to fill the identity text and numbers in scratch.
    r = DeviceSettings(*qp.link, &scratch, mask, 0);
  }
  if (r >= 0) r = ParseDeviceIdentity(scratch.versionText.data(), identity);

  // Checked before the error cases, and only for a positive result.
  if (r > 0 && !identity->updatable) {
    QP_LOG(qp, kQPLogFailure, "QPConnect this firmware version is not supported");
    return -120;
  }
  if (r == -20) {
    QP_LOG(qp, kQPLogDone, "QPConnect couldn't connect.");
    return -20;
  }
  // -80 and -81 mean the bootloader answered; they are returned as they are for the caller.
  if (r == -80 || r == -81) {
    QP_LOG(qp, kQPLogDone, "QPConnect found the QuilBSL listening (%d)", r);
    return r;
  }
  // -30 and -32 are reported as -120, an unsupported device.
  if (r == -30 || r == -32) {
    QP_LOG(qp, kQPLogFailure, "QPConnect this device must not be supported");
    return -120;
  }
  if (r < 0) {
    QP_LOG(qp, kQPLogFailure, "QPConnect received error %d trying to connect to device", r);
    return r;
  }

  // Only identity fields are copied; the rest of loggerSettings is untouched.
  qp.loggerSettings.newFirmware = 1;
  qp.loggerSettings.loggerType = scratch.loggerType;
  qp.loggerSettings.typeName = scratch.typeName;
  qp.loggerSettings.versionText = scratch.versionText;
  qp.loggerSettings.versionNumber = scratch.versionNumber;
  // The capability word follows from the kind and the firmware now running.
  UpdateCapabilities(qp.loggerSettings);
  qp.deviceType = identity->type;
  qp.identity = *identity;
  return r;
}

int32_t QPConnect(Quil_protocol& qp, const char* portName, uint8_t baudIndex, uint32_t tries,
                  DeviceInfo* identity) {
  // On success the identify result is returned, not the login's.
  int32_t r = QPIdentify(qp, portName, baudIndex, tries, identity);
  if (r < 0) return r;
  if (qp.identity.needsLogin) {
    int32_t login = QPLogin(qp);
    if (login < 0) return login;
  }
  QP_LOG(qp, kQPLogDone, "QPConnect successfully connected to device");
  return r;
}

int32_t QPLogin(Quil_protocol& qp) {
  char line[16];
  // The 16-byte buffer holds "login " plus the code and its terminator.
  std::snprintf(line, sizeof line, "login %s", kAccessCode);
  const size_t length = std::strlen(line);
  Exchange ex;
  // Each of up to three attempts purges input, types the line at 50 ms per character, waits 200
  // ms, sends a line ending, and waits up to 4000 ms for the answer.
  for (uint32_t attempt = 0; attempt < kLoginTries; ++attempt) {
    QSPurge(qp.link->port, 1);
    // The device takes the access code only when it is typed.
    for (size_t i = 0; i < length; ++i) {
      uint32_t written = 0;
      QSWrite(qp.link->port, &line[i], 1, written);
      PumpedSleep(kLoginCharPauseMs);
    }
    PumpedSleep(kLoginSettleMs);
    PumpedSleep(kLoginSettleMs);
    ex = QPExchange(qp, "\n\r", kLoginAnswerTimeoutMs);
    // Either "OK" or the echoed digits of the code count as logged in.
    if (ex.Positive() && (ex.Holds("OK") || ex.Holds("4738"))) {
      ex.result = 1;
      break;
    }
  }
  if (ex.result < 0) {
    QP_LOG(qp, kQPLogFailure, "QPConnect couldn't log into the device (%d ms)", ex.elapsedMs);
    // A failed login is reported as -25, whatever the exchange returned.
    return -25;
  }
  QP_LOG(qp, kQPLogFailure, "QPConnect successfully loged into the device (%d ms)", ex.elapsedMs);
  return ex.result;
}

int32_t QPLogout(Quil_protocol& qp, bool sendLogout) {
  // The logout command is sent only to a device that needed a login and only when asked; the link
  // is disconnected regardless.
  if (qp.identity.needsLogin && sendLogout) QPExchange(qp, "logout\r", kQPValueTimeoutMs);
  int32_t r = DisconnectDevice(*qp.link, false);
  PumpedSleep(kLogoutPauseMs);
  return r;
}
