// The status window: draws the program's status view, refreshes it, and runs Sync now.
"use strict";
(function () {
  var $ = KZ.$, esc = KZ.esc;
  var ROWS_SHOWN = 8;
  var REFRESH_MS = 5000;
  var POLL_MS = 1000;
  var RUN_LIMIT_MS = 60000;
  var OUTCOME_MS = 6000;
  var GROUPS = [["failed", "Couldn't stamp"], ["waiting", "Waiting to stamp"], ["stamped", "Stamped today"]];

  var running = false;
  var opened = {};  // the lists opened in full
  var drawn = null;  // the view last drawn
  var outcome = null;  // the text of a finished run, kept in the sub-line while it shows
  var outcomeTimer = 0;
  var sub = $("sub"), now = $("now"), pause = $("pause");

  function list(v) { return Array.isArray(v) ? v : []; }
  function str(s) { return s == null ? "" : String(s); }
  function text(e) { return e && typeof e === "object" && e.message ? e.message : String(e); }
  function preview() { var s = window.__STATUS__; return s && typeof s === "object" ? s : null; }
  function read() {
    var s = preview();
    return s ? Promise.resolve(s) : KZ.invoke("status_view_cmd");
  }

  function row(r) {
    r = r || {};
    var why = r.why == null || r.why === "" ? "" : '<div class="why">' + esc(r.why) + "</div>";
    return '<div class="row">' + KZ.fileIcon(r.icon || "doc") +
      '<div class="t"><div class="nm">' + esc(r.name) + '</div><div class="fd">' + esc(r.folder) + "</div></div>" +
      '<div class="sz">' + esc(r.size) + "</div>" + why + "</div>";
  }

  // The view sends at most 50 rows of a list; its count is how many there are in all.
  function total(v, kind, rows) {
    var n = Number(v[kind + "Count"]);
    return Number.isInteger(n) && n >= rows.length ? n : rows.length;
  }

  // A list opened by its "and N more" line shows every row the view carries, for the window's life;
  // rows beyond those the view carries are only counted.
  function group(kind, title, rows, count) {
    var shown = opened[kind] ? rows : rows.slice(0, ROWS_SHOWN);
    var more = count - shown.length;
    var line = rows.length > shown.length
      ? '<button class="more" type="button" data-open="' + kind + '">and ' + more + " more</button>"
      : '<div class="more">and ' + more + " more</div>";
    return '<section class="grp ' + kind + '"><h2>' + title + '<span class="n">' + count + "</span></h2>" +
      shown.map(row).join("") + (more > 0 ? line : "") + "</section>";
  }

  function inflight(f, paused) {
    var pc = Math.min(100, Math.max(0, Number(f.percent) || 0));
    return '<div class="fly' + (paused ? " held" : "") + '">' + KZ.fileIcon(f.icon || "doc") +
      '<div class="t"><div class="nm">' + esc(f.name) + '</div><div class="dt">' + esc(f.detail) + "</div></div>" +
      '<div class="pc">' + pc + '%</div><div class="bar"><i style="width:' + pc + '%"></i></div></div>';
  }

  function draw(v) {
    v = v && typeof v === "object" ? v : {};
    drawn = v;
    var paused = v.paused === true;
    $("head").textContent = str(v.head);
    if (outcome === null) sub.textContent = str(v.sub);
    document.body.dataset.state = str(v.state);
    pause.textContent = paused ? "Resume" : "Pause";
    pause.dataset.id = paused ? "resume" : "pause";
    var html = v.inflight ? inflight(v.inflight, paused) : "";
    GROUPS.forEach(function (g) {
      var rows = list(v[g[0]]);
      if (rows.length) html += group(g[0], g[1], rows, total(v, g[0], rows));
    });
    $("body").innerHTML = html || '<div class="empty"><div class="big">Nothing here yet</div>' +
      '<div class="mute">Files you put in your Tavlin folder show up here as they are stamped.</div></div>';
  }

  function refresh() {
    if (running) return;
    read().then(draw, function (e) { console.error("status_view_cmd failed:", e); });
  }

  function end(message, bad) {
    running = false;
    now.disabled = false;
    now.textContent = "Sync now";
    outcome = message;
    sub.textContent = message;
    sub.classList.toggle("err", bad);
    clearTimeout(outcomeTimer);
    outcomeTimer = setTimeout(function () {
      outcome = null;
      sub.classList.remove("err");
      refresh();
    }, OUTCOME_MS);
  }

  function poll(started) {
    setTimeout(function () {
      read().then(function (v) {
        v = v && typeof v === "object" ? v : {};
        if (v.state !== "working") {
          draw(v);
          if (v.state === "failed" || v.state === "offline" || v.state === "signedOut") end(str(v.head) + ". " + str(v.sub), true);
          else if (list(v.waiting).length) end("Sent. " + str(v.sub), false);
          else end("Up to date. " + str(v.sub), false);
        } else if (Date.now() - started > RUN_LIMIT_MS) {
          end("Still working in the background. Check back in a minute.", false);
        } else {
          poll(started);
        }
      }, function (e) { end("Couldn't read the status: " + text(e), true); });
    }, POLL_MS);
  }

  function syncNow() {
    if (running) return;
    running = true;
    clearTimeout(outcomeTimer);
    outcome = null;
    sub.classList.remove("err");
    now.disabled = true;
    now.textContent = "Syncing…";
    sub.textContent = "Checking now…";
    var started = Date.now();
    KZ.invoke("popover_action", { id: "sync-now" }).then(function () { poll(started); },
      function (e) { end(text(e), true); });
  }

  now.addEventListener("click", syncNow);
  $("body").addEventListener("click", function (e) {
    var open = e.target.closest("[data-open]");
    if (!open) return;
    opened[open.dataset.open] = true;
    draw(drawn);
  });
  pause.addEventListener("click", function () {
    KZ.invoke("popover_action", { id: pause.dataset.id }).catch(function () {});
  });
  KZ.listen("sync-status", refresh).catch(function () {});
  refresh();
  if (!preview()) setInterval(refresh, REFRESH_MS);
})();
