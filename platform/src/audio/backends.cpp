// The list of backends behind the enumerator (see backends.h).
#include "audio/backends.h"

#include <map>
#include <mutex>
#include <utility>

#include "audio/virtual_card.h"
#include "platform/run_mode.h"

namespace platform::audio {
namespace {

// Endpoint ids and names are ASCII in practice; anything else is shown as '?'.
std::string narrow(const std::wstring& text) {
  std::string out;
  // Where wchar_t is signed, values above its positive range fail the first test, so they too
  // become '?'. L"Käse" gives "K?se".
  for (wchar_t c : text) out += c > 0 && c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// Presents several backends as one. The lock covers only copying or replacing the lists and the
// memory of what was told; calls into the backends run on a copy without it, so a slow device scan
// does not block other callers.
class ListedBackends final : public Backend {
 public:
  void choose(std::vector<Backend*> list, std::vector<std::string> names) {
    std::lock_guard<std::mutex> hold(lock_);
    listed_ = std::move(list);
    names_ = std::move(names);
    // Forgetting what was told makes the next verbose listing report every backend again under the
    // new choice.
    toldActive_.clear();
  }

  std::vector<std::shared_ptr<Endpoint>> endpoints(EDataFlow flow, DWORD stateMask) override {
    std::vector<std::shared_ptr<Endpoint>> out;
    // Both lists are copied under one lock, so index i names the same backend in each even if
    // choose() runs meanwhile.
    const auto [backends, names] = listWithNames();
    // The flow is the outer loop, so eAll yields the render endpoints of all backends before any
    // capture endpoint, with the listed order kept inside each group.
    for (EDataFlow f : {eRender, eCapture}) {
      if (flow != eAll && flow != f) continue;
      for (std::size_t i = 0; i < backends.size(); ++i) {
        auto some = backends[i]->endpoints(f, stateMask);
        // Only a query for exactly the active state is reported. Other masks return different
        // sets, which would look like changes to tellActive().
        if (stateMask == DEVICE_STATE_ACTIVE && i < names.size()) tellActive(names[i], f, some);
        out.insert(out.end(), some.begin(), some.end());
      }
    }
    return out;
  }
  // The first backend that knows the id answers.
  std::shared_ptr<Endpoint> find(const std::wstring& id) override {
    for (Backend* b : list())
      if (auto e = b->find(id)) return e;
    return nullptr;
  }
  // The listed order is the priority: the first backend with a default for this flow supplies it.
  // If "alsa" comes first but has no capture default, the next one is asked.
  std::shared_ptr<Endpoint> defaultEndpoint(EDataFlow flow) override {
    for (Backend* b : list())
      if (auto e = b->defaultEndpoint(flow)) return e;
    return nullptr;
  }
  HRESULT injectedFailure(AudioCall call, const std::wstring& endpointId) override {
    // Injected results come from the virtual card whether or not it is listed.
    return card().injectedFailure(call, endpointId);
  }

 private:
  std::vector<Backend*> list() {
    std::lock_guard<std::mutex> hold(lock_);
    return listed_;
  }
  std::pair<std::vector<Backend*>, std::vector<std::string>> listWithNames() {
    std::lock_guard<std::mutex> hold(lock_);
    return {listed_, names_};
  }

  // Verbose: one line per backend and flow with the active endpoints it lists, whenever that list
  // differs from the one told last (so a person sees what each backend found, not every listing).
  void tellActive(const std::string& name, EDataFlow flow, const std::vector<std::shared_ptr<Endpoint>>& found) {
    // Tested first so that the text is not built when nobody will see it.
    if (reportLevel() < ReportLevel::Verbose) return;
    std::string line;
    for (const auto& e : found) {
      line += line.empty() ? " " : ", ";
      line += '"' + narrow(e->friendlyName()) + "\" " + narrow(e->id());
    }
    if (line.empty()) line = " none";
    // Each backend has separate entries for its two flows, such as "alsa capture" and "alsa
    // render", so a change in one does not repeat the other.
    const std::string key = name + (flow == eCapture ? " capture" : " render");
    {
      // The comparison and the update happen under one lock, so two threads with the same new list
      // print it once. The block ends before report(), which therefore runs unlocked.
      std::lock_guard<std::mutex> hold(lock_);
      std::string& told = toldActive_[key];
      if (told == line) return;
      told = line;
    }
    report(ReportLevel::Verbose, "audio backend %s endpoints:%s", key.c_str(), line.c_str());
  }

  std::mutex lock_;
  // Until chooseBackends() is called, only the virtual card is listed. names_ must stay in step
  // with this list, entry by entry.
  std::vector<Backend*> listed_{&card()};
  std::vector<std::string> names_{"virtual"};
  std::map<std::string, std::string> toldActive_;   // backend and flow -> endpoints told last
};

ListedBackends& listedBackends() {
  // Allocated and never deleted, so it remains usable by code that runs during static destruction
  // at exit.
  static ListedBackends* theList = new ListedBackends;
  return *theList;
}

}  // namespace

// Builds both lists locally and installs them in one step. Unknown names are skipped without an
// error, and an empty result leaves the enumerator with no endpoints.
void chooseBackends(const BackendChoice& choice) {
  std::vector<Backend*> list;
  std::vector<std::string> names;
  std::string told;
  for (const std::string& name : choice.listed) {
    if (name == "virtual") {
      list.push_back(&card());
    } else if (name == "alsa") {
      // The options are set before the backend is obtained, since it is made on first use.
      configureAlsa(choice.alsa);
      list.push_back(&alsaBackend());
    } else if (name == "jack") {
      configureJack(choice.jack);
      list.push_back(&jackBackend());
    } else {
      // Skips the push of the name as well, which keeps the two lists the same length.
      continue;
    }
    names.push_back(name);
    told += (told.empty() ? "" : ", ") + name;
  }
  report(ReportLevel::Verbose, "audio backends, in order: %s", told.empty() ? "none" : told.c_str());
  listedBackends().choose(std::move(list), std::move(names));
}

Backend& listedBackendsForEnumerator() { return listedBackends(); }

}  // namespace platform::audio
