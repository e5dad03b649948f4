#include "platform/ui/host_script.h"

#include <cctype>

namespace tavlin::platform {
namespace {

// Replies and events come on the window's event stream; a POST only says the call was taken.
constexpr std::string_view kScript = R"JS(<script>(() => {
  "use strict";
  const base = location.pathname.replace(/[^/]*$/, "");
  const load = crypto.randomUUID();
  const pending = new Map();
  const handlers = new Map();
  let next = 1;
  const stream = new EventSource(base + "_events?load=" + load);
  stream.onmessage = (message) => {
    const m = JSON.parse(message.data);
    if (m.kind === "reply") {
      const p = pending.get(m.id);
      if (!p) return;
      pending.delete(m.id);
      (m.ok ? p.resolve : p.reject)(m.value);
    } else if (m.kind === "event") {
      for (const h of [...(handlers.get(m.event) || [])]) {
        try { h({ event: m.event, payload: m.payload }); } catch (e) { console.error(e); }
      }
    }
  };
  const call = (cmd, args) => new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject });
    const fail = (text) => { pending.delete(id); reject(text); };
    fetch(base + "_ipc", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Tavlin-Ipc": "1" },
      body: JSON.stringify({ id, cmd, args: args == null ? {} : args, load }),
    }).then((r) => { if (r.status !== 202) r.text().then((t) => fail(t || "HTTP " + r.status)); },
            (e) => fail(String(e)));
  });
  const listen = async (event, handler) => {
    await call("event:listen", { event });
    if (!handlers.has(event)) handlers.set(event, new Set());
    const set = handlers.get(event);
    const own = (e) => handler(e);
    set.add(own);
    return () => {
      if (!set.delete(own) || set.size) return;
      handlers.delete(event);
      call("event:unlisten", { event }).catch(() => {});
    };
  };
  const openUrl = (url) => call("opener:open_url", { url: String(url) });
  Object.defineProperty(window, "__HOST__", {
    value: Object.freeze({ invoke: call, listen, openUrl }), enumerable: false, writable: false,
  });
  window.addEventListener("blur", () => { call("window:blur", {}).catch(() => {}); });
  document.addEventListener("click", (e) => {
    const a = e.target instanceof Element ? e.target.closest("a[href]") : null;
    if (!a || e.defaultPrevented) return;
    const url = new URL(a.href, location.href);
    if (url.origin === location.origin && /^https?:$/.test(url.protocol)) return;
    e.preventDefault();
    openUrl(url.href).catch((err) => console.error(err));
  });
})();</script>)JS";

}  // namespace

std::string_view host_script() { return kScript; }

std::string inject_host_script(std::string_view page, std::string_view script) {
  for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
    std::string_view rest = page.substr(at + 1);
    if (rest.size() < 4) break;
    bool head = true;
    for (std::size_t i = 0; i < 4; ++i) head = head && std::tolower(static_cast<unsigned char>(rest[i])) == "head"[i];
    if (!head || !(rest.size() == 4 || rest[4] == '>' || std::isspace(static_cast<unsigned char>(rest[4])))) continue;
    std::size_t close = page.find('>', at);
    if (close == std::string_view::npos) break;
    std::string out(page.substr(0, close + 1));
    out.append(script).append(page.substr(close + 1));
    return out;
  }
  std::string out(script);
  return out.append(page);
}

}  // namespace tavlin::platform
