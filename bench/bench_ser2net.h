#pragma once

// ser2net in front of a device on a free port of 127.0.0.1 (raw TCP), for the benchmarks of the
// network line. Started by the constructor, killed by the destructor.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/common/LoopbackPorts.h"

namespace velmora::bench {

class Ser2netRaw {
 public:
  explicit Ser2netRaw(const std::string& device) {
    if (access(kPath, X_OK) != 0) return;
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return;
    m_folder = folder;
    const int port = loopback::FreePort();
    const std::string config = m_folder + "/ser2net.yaml";
    std::ofstream(config) << "connection: &bench\n  accepter: tcp(nodelay),127.0.0.1," << port
                          << "\n  enable: on\n  connector: serialdev," << device
                          << ",115200n81,local\n"
                          // ser2net holds received bytes for some character times by default,
                          // which costs every reply its delay: a set-up for a drive bus turns
                          // that off.
                          << "  options:\n    chardelay: false\n";
    const std::string pidFile = m_folder + "/pid";
    m_pid = fork();
    if (m_pid == 0) {
      execl(kPath, kPath, "-n", "-c", config.c_str(), "-P", pidFile.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (loopback::Accepts(port)) {
        m_url = "tcp://127.0.0.1:" + std::to_string(port);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Ser2netRaw() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }
  // "tcp://127.0.0.1:PORT", empty when ser2net is missing or did not start.
  const std::string& Url() const { return m_url; }

 private:
  static constexpr const char* kPath = "/usr/sbin/ser2net";

  std::string m_folder;
  pid_t m_pid = -1;
  std::string m_url;
};

}  // namespace velmora::bench
