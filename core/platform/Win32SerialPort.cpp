#include "core/platform/Win32SerialPort.h"

#include <windows.h>

#include <algorithm>

#include "core/platform/SerialPortFactory.h"
#include "core/platform/Win32Error.h"

namespace velmora {

struct Win32SerialPort::Handles {
  HANDLE port = INVALID_HANDLE_VALUE;
  HANDLE readEvent = nullptr;   // manual reset: the receive side's wait and reads
  HANDLE writeEvent = nullptr;  // manual reset: the main thread's writes
  HANDLE stopEvent = nullptr;   // manual reset: set once by Interrupt()

  ~Handles() {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    for (HANDLE event : {readEvent, writeEvent, stopEvent})
      if (event) CloseHandle(event);
  }
};

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Errors after which the line is not coming back: the device went away or the handle broke.
bool LineGone(DWORD code) {
  switch (code) {
    case ERROR_OPERATION_ABORTED:
    case ERROR_IO_INCOMPLETE:
      return false;
    default:
      return true;
  }
}

void ClearLineErrors(HANDLE port) {
  DWORD errors = 0;
  COMSTAT status{};
  ClearCommError(port, &errors, &status);
}

}  // namespace

std::unique_ptr<Win32SerialPort> Win32SerialPort::Open(const std::string& name, int baud,
                                                       std::string* error) {
  if (!IsSupportedBaud(baud)) {
    SetError(error, "unsupported baud rate " + std::to_string(baud));
    return nullptr;
  }
  const std::string device = Win32PortName(name);
  const std::wstring wide = WidenUtf8(device);
  if (wide.empty()) {
    SetError(error, name.empty() ? "no port given" : name + ": not a port name");
    return nullptr;
  }
  auto handles = std::make_unique<Handles>();
  handles->readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  handles->writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  handles->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!handles->readEvent || !handles->writeEvent || !handles->stopEvent) {
    SetError(error, "cannot create events: " + Win32ErrorText(GetLastError()));
    return nullptr;
  }
  // Share mode 0: one owner per port, as two programs on one line take each other's replies.
  handles->port = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (handles->port == INVALID_HANDLE_VALUE) {
    // COM ports are open to every user, so access denied means another program holds it.
    const DWORD code = GetLastError();
    std::string reason;
    switch (code) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_BAD_UNIT:
        reason = "no such device";
        break;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
      case ERROR_BUSY:
        reason = "in use by another program";
        break;
      default:
        reason = Win32ErrorText(code);
    }
    SetError(error, device + ": " + reason);
    return nullptr;
  }
  const HANDLE port = handles->port;
  if (!SetCommMask(port, EV_RXCHAR)) {
    // Only a communications device takes an event mask.
    SetError(error, device + ": not a serial device (" + Win32ErrorText(GetLastError()) + ")");
    return nullptr;
  }
  SetupComm(port, 4096, 4096);
  PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);

  // A read returns at once with what is queued; a write may take 2 ms a byte at 9600 baud.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(19200 / baud);
  timeouts.WriteTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(port, &timeouts)) {
    SetError(error, device + ": cannot set time-outs (" + Win32ErrorText(GetLastError()) + ")");
    return nullptr;
  }

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) {
    SetError(error, device + ": not a serial device (" + Win32ErrorText(GetLastError()) + ")");
    return nullptr;
  }
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  // The modem lines stay as the driver has them unless they were a handshake.
  if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE)
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE) dcb.fDtrControl = DTR_CONTROL_ENABLE;
  if (!SetCommState(port, &dcb)) {
    SetError(error, device + ": cannot set line settings (" + Win32ErrorText(GetLastError()) + ")");
    return nullptr;
  }
  return std::unique_ptr<Win32SerialPort>(new Win32SerialPort(std::move(handles)));
}

Win32SerialPort::Win32SerialPort(std::unique_ptr<Handles> handles)
    : m_handles(std::move(handles)) {}

Win32SerialPort::~Win32SerialPort() {
  // The link joins its receive thread before the port goes, so nothing is pending here.
  SetCommMask(m_handles->port, 0);
  PurgeComm(m_handles->port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

bool Win32SerialPort::Write(const std::uint8_t* data, std::size_t length) {
  if (length == 0) return true;
  if (length > MAXDWORD) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = m_handles->writeEvent;
  ResetEvent(m_handles->writeEvent);
  DWORD written = 0;
  if (!WriteFile(m_handles->port, data, static_cast<DWORD>(length), &written, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING) {
      ClearLineErrors(m_handles->port);
      return false;
    }
    // From 38400 baud on the port has no write time-out; a line that never drains must not
    // hold the main thread, so the write gets a second plus its time at 9600 baud, as on POSIX.
    const DWORD limit = 1000 + 2 * static_cast<DWORD>(std::min<std::size_t>(length, 1u << 20));
    if (WaitForSingleObject(m_handles->writeEvent, limit) != WAIT_OBJECT_0)
      CancelIoEx(m_handles->port, &overlapped);
    if (!GetOverlappedResult(m_handles->port, &overlapped, &written, TRUE)) {
      ClearLineErrors(m_handles->port);
      return false;
    }
  }
  return written == length;
}

unsigned long Win32SerialPort::Complete(void* pending, unsigned long* bytes) {
  auto* overlapped = static_cast<OVERLAPPED*>(pending);
  const HANDLE both[2] = {overlapped->hEvent, m_handles->stopEvent};
  DWORD done = 0;
  if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
    // Closing: the operation must have ended before its OVERLAPPED goes out of scope.
    CancelIoEx(m_handles->port, overlapped);
    GetOverlappedResult(m_handles->port, overlapped, &done, TRUE);
    return ERROR_OPERATION_ABORTED;
  }
  if (!GetOverlappedResult(m_handles->port, overlapped, &done, FALSE)) return GetLastError();
  if (bytes) *bytes = done;
  return 0;
}

bool Win32SerialPort::Pause() {
  return WaitForSingleObject(m_handles->stopEvent, kAbortedWaitPauseMilliseconds) == WAIT_TIMEOUT;
}

long Win32SerialPort::ReadQueued(std::uint8_t* buffer, unsigned long capacity) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = m_handles->readEvent;
  ResetEvent(m_handles->readEvent);
  DWORD got = 0;
  if (!ReadFile(m_handles->port, buffer, capacity, &got, &overlapped)) {
    DWORD code = GetLastError();
    if (code == ERROR_IO_PENDING) code = Complete(&overlapped, &got);
    if (m_stopping.load(std::memory_order_acquire)) return -1;
    if (code != 0) {
      if (LineGone(code)) return -1;
      ClearLineErrors(m_handles->port);
      return 0;
    }
  }
  return static_cast<long>(got);
}

long Win32SerialPort::WaitRead(std::uint8_t* buffer, std::size_t capacity) {
  const auto want = static_cast<unsigned long>(std::min<std::size_t>(capacity, 1u << 20));
  for (;;) {
    if (m_stopping.load(std::memory_order_acquire)) return -1;
    const long n = ReadQueued(buffer, want);
    if (n != 0) return n;

    OVERLAPPED overlapped{};
    overlapped.hEvent = m_handles->readEvent;
    ResetEvent(m_handles->readEvent);
    DWORD events = 0;
    DWORD code = 0;
    if (!WaitCommEvent(m_handles->port, &events, &overlapped)) {
      code = GetLastError();
      if (code == ERROR_IO_PENDING) code = Complete(&overlapped, nullptr);
    }
    if (m_stopping.load(std::memory_order_acquire)) return -1;
    if (code == 0) continue;  // a character came in: read it
    if (LineGone(code)) return -1;
    // Aborted while the port stays open: ask again after a pause, never in a tight loop.
    ClearLineErrors(m_handles->port);
    if (!Pause()) return -1;
  }
}

void Win32SerialPort::Interrupt() {
  m_stopping.store(true, std::memory_order_release);
  SetEvent(m_handles->stopEvent);
}

}  // namespace velmora
