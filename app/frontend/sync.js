// Shared by every page: the one global KZ, over the host's page interface. Outside the program
// (a page opened in a plain browser) every call fails softly, so a page still draws its frame.
"use strict";
(function () {
  var host = window.__HOST__;
  var invoke = host && typeof host.invoke === "function" ? host.invoke.bind(host) : null;
  var listen = host && typeof host.listen === "function" ? host.listen.bind(host) : null;
  var openUrl = host && typeof host.openUrl === "function" ? host.openUrl.bind(host) : null;

  var PATHS = {
    file: '<path fill-rule="evenodd" d="M6 2h8l6 6v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2zm7 1.5V9h5.5z"/>',
    folder: '<path d="M3 6a2 2 0 0 1 2-2h4.6l2 2H19a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>',
    gear: '<path fill-rule="evenodd" d="M19.66 9.68L22.26 9.75L22.26 14.25L19.66 14.32L19.06 15.77L20.84 17.66L17.66 20.84L15.77 19.06L14.32 19.66L14.25 22.26L9.75 22.26L9.68 19.66L8.23 19.06L6.34 20.84L3.16 17.66L4.94 15.77L4.34 14.32L1.74 14.25L1.74 9.75L4.34 9.68L4.94 8.23L3.16 6.34L6.34 3.16L8.23 4.94L9.68 4.34L9.75 1.74L14.25 1.74L14.32 4.34L15.77 4.94L17.66 3.16L20.84 6.34L19.06 8.23zM12 8.6a3.4 3.4 0 1 0 0 6.8 3.4 3.4 0 0 0 0-6.8z"/>',
    web: '<g fill="none" stroke="currentColor" stroke-width="1.8"><circle cx="12" cy="12" r="9"/>' +
      '<path d="M3 12h18M12 3c3.2 3.4 3.2 14.6 0 18M12 3c-3.2 3.4-3.2 14.6 0 18"/></g>',
    pause: '<path d="M7 5h3.5v14H7zm6.5 0H17v14h-3.5z"/>',
    play: '<path d="M8 5v14l11-7z"/>',
    person: '<path d="M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zm0 2c-4.4 0-8 2.2-8 5v1h16v-1c0-2.8-3.6-5-8-5z"/>',
    bell: '<path d="M12 22a2.2 2.2 0 0 0 2.2-2.2H9.8A2.2 2.2 0 0 0 12 22zm6.5-6v-5a6.5 6.5 0 0 0-5-6.3V4a1.5 1.5 0 0 0-3 0v.7a6.5 6.5 0 0 0-5 6.3v5L4 17.5v1h16v-1z"/>',
    speed: '<path d="M4.2 18a9 9 0 1 1 15.6 0M12 15l4.2-5" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/>' +
      '<circle cx="12" cy="15" r="1.9"/>'
  };

  function esc(s) {
    return String(s == null ? "" : s)
      .replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
  }

  function svg(cls, body) {
    return '<svg class="' + cls + '" viewBox="0 0 24 24" aria-hidden="true" focusable="false" fill="currentColor">' +
      body + "</svg>";
  }

  window.KZ = {
    invoke: function (name, args) {
      if (!invoke) return Promise.reject(new Error("not inside the app"));
      return invoke(name, args || {});
    },
    listen: function (event, handler) {
      if (!listen) return Promise.resolve(function () {});
      return listen(event, handler);
    },
    open: async function (url) {
      if (!openUrl) throw new Error("this app can't open your browser");
      return openUrl(url);
    },
    icon: function (name, small) {
      var body = Object.prototype.hasOwnProperty.call(PATHS, name) ? PATHS[name] : "";
      return svg(small ? "i s" : "i", body);
    },
    fileIcon: function (kind) {
      return svg("fi " + esc(kind),
        '<path d="M6 2h8l6 6v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2z"/>' +
        '<path d="M14 2v4.5A1.5 1.5 0 0 0 15.5 8H20z" fill="#fff" fill-opacity=".45"/>');
    },
    esc: esc,
    $: function (id) { return document.getElementById(id); }
  };
})();
