#include "core/platform/TelnetComPort.h"

namespace velmora {

using namespace telnet;

namespace {

// Options this client takes part in: binary both ways (the line is bytes, not text), no
// go-ahead, and COM-port control on our side only.
bool WeWill(std::uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}
bool WeWantHim(std::uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Sub(std::vector<std::uint8_t>& out, std::uint8_t command,
         std::initializer_list<std::uint8_t> value) {
  out.insert(out.end(), {kIac, kSb, kComPort, command});
  for (std::uint8_t b : value) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
  out.insert(out.end(), {kIac, kSe});
}

}  // namespace

std::vector<std::uint8_t> ComPortOpening(std::uint32_t baud) {
  std::vector<std::uint8_t> out = {kIac, kWill, kBinary,         kIac, kDo,   kBinary,
                                   kIac, kWill, kSuppressGoAhead, kIac, kDo,   kSuppressGoAhead,
                                   kIac, kWill, kComPort};
  Sub(out, kSetBaudRate,
      {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
       static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)});
  Sub(out, kSetDataSize, {8});
  Sub(out, kSetParity, {1});   // none
  Sub(out, kSetStopSize, {1});  // one
  Sub(out, kSetControl, {1});  // no flow control
  Sub(out, kPurgeData, {3});   // both queues
  return out;
}

void AppendEscaped(const std::uint8_t* data, std::size_t length, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(data[i]);
    if (data[i] == kIac) out.push_back(kIac);
  }
}

TelnetParser::TelnetParser() {
  for (std::uint8_t option : {kBinary, kSuppressGoAhead, kComPort}) m_us[option] = Answer::Yes;
  for (std::uint8_t option : {kBinary, kSuppressGoAhead}) m_him[option] = Answer::Yes;
}

void TelnetParser::Feed(const std::uint8_t* in, std::size_t length,
                        std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& answers) {
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t b = in[i];
    switch (m_state) {
      case State::Data:
        if (b == kIac)
          m_state = State::Iac;
        else
          data.push_back(b);
        break;
      case State::Iac:
        if (b == kIac) {
          data.push_back(kIac);
          m_state = State::Data;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          m_verb = b;
          m_state = State::Option;
        } else if (b == kSb) {
          m_sub.clear();
          m_subTooLong = false;
          m_state = State::Sub;
        } else {
          m_state = State::Data;  // NOP, go-ahead, break and the like: nothing for a line
        }
        break;
      case State::Option:
        Negotiate(m_verb, b, answers);
        m_state = State::Data;
        break;
      case State::Sub:
        if (b == kIac) {
          m_state = State::SubIac;
        } else if (m_sub.size() < kMaxSubnegotiation) {
          m_sub.push_back(b);
        } else {
          m_subTooLong = true;
        }
        break;
      case State::SubIac:
        if (b == kSe) {
          EndSubnegotiation();
          m_state = State::Data;
        } else if (b == kIac) {
          if (m_sub.size() < kMaxSubnegotiation)
            m_sub.push_back(kIac);
          else
            m_subTooLong = true;
          m_state = State::Sub;
        } else {
          // IAC and anything else inside a subnegotiation: it ended without its SE.
          ++m_dropped;
          m_state = State::Iac;
          --i;  // read this byte again as the command after IAC
        }
        break;
    }
  }
}

void TelnetParser::Negotiate(std::uint8_t verb, std::uint8_t option,
                             std::vector<std::uint8_t>& answers) {
  // Answers go out only when the state changes, so that two parties never loop.
  auto say = [&answers](std::uint8_t v, std::uint8_t o) { answers.insert(answers.end(), {kIac, v, o}); };
  if (verb == kDo || verb == kDont) {
    const Answer wanted = verb == kDo && WeWill(option) ? Answer::Yes : Answer::No;
    if (option == kComPort) m_comPort = verb == kDo ? Answer::Yes : Answer::No;
    // A DO answers our WILL (already said); any other change is answered.
    if (m_us[option] != wanted) {
      m_us[option] = wanted;
      say(wanted == Answer::Yes ? kWill : kWont, option);
    }
  } else {
    const Answer wanted = verb == kWill && WeWantHim(option) ? Answer::Yes : Answer::No;
    if (m_him[option] != wanted) {
      m_him[option] = wanted;
      say(wanted == Answer::Yes ? kDo : kDont, option);
    }
  }
}

void TelnetParser::EndSubnegotiation() {
  if (m_subTooLong || m_sub.size() < 2 || m_sub[0] != kComPort) {
    ++m_dropped;
    return;
  }
  const std::uint8_t command = m_sub[1];
  const std::size_t n = m_sub.size() - 2;
  const std::uint8_t* value = m_sub.data() + 2;
  switch (command) {
    case kServerOffset + kSetBaudRate:
      if (n != 4) break;
      m_baud = static_cast<std::uint32_t>(value[0]) << 24 | static_cast<std::uint32_t>(value[1]) << 16 |
               static_cast<std::uint32_t>(value[2]) << 8 | value[3];
      return;
    case kServerOffset + kSetDataSize:
      if (n != 1) break;
      m_dataSize = value[0];
      return;
    case kServerOffset + kSetParity:
      if (n != 1) break;
      m_parity = value[0];
      return;
    case kServerOffset + kSetStopSize:
      if (n != 1) break;
      m_stopSize = value[0];
      return;
    case kServerOffset + kSetControl:
    case kServerOffset + kPurgeData:
      return;
    case kServerOffset + 6:   // line state
    case kServerOffset + 7:   // modem state
    case kServerOffset + 8:   // flow control suspend
    case kServerOffset + 9:   // flow control resume
    case kServerOffset + 10:  // line state mask
    case kServerOffset + 11:  // modem state mask
      ++m_notifications;
      return;
    default:
      break;
  }
  ++m_dropped;
}

}  // namespace velmora
