// The printed copies: the link that opens their list, the list itself (the
// copies of this session, and of the session before a "Start again" while
// the server keeps them), the announcement of each new copy, and the
// download of one as a text file named after the time it was printed and
// the search it lists.
"use strict";

window.quendarParts = window.quendarParts || {};

(function (page) {
  const two = (n) => String(n).padStart(2, "0");

  // The search a copy of a findings listing was printed for, from its
  // heading ("Listing 3 Findings:   SCIENCE,  RURAL"), as a part of a file
  // name: "science-rural"; "" for any other copy.
  function searchOf(text) {
    const heading = /Listing +\d+ +Findings: *([^\r\n]*)/.exec(text.slice(0, 4000));
    if (!heading) return "";
    return heading[1].toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 40)
      .replace(/-+$/, "");
  }

  // "quendar-2027-01-04-1530-copy-2.txt" for copy 2 printed at 15:30, with
  // the search before "copy" where the copy names one.
  function copyFileName(number, when, search) {
    const day = when.getFullYear() + "-" + two(when.getMonth() + 1) + "-" + two(when.getDate());
    return "quendar-" + day + "-" + two(when.getHours()) + two(when.getMinutes()) + (search ? "-" + search : "") +
      "-copy-" + number + ".txt";
  }

  // How long the server keeps copies once their session has ended.
  function keptFor(seconds) {
    if (!(seconds > 0)) return "";
    const minutes = Math.round(seconds / 60);
    const span = seconds < 120 ? seconds + " seconds" : minutes + " minutes";
    return "The server keeps them for " + span + " after their session ends; download the ones you want to keep.";
  }

  // `el`: link, box, list, close, kept, news; `focusTerminal()` gives the
  // keys back to the screen.
  function makeCopies(el, focusTerminal) {
    // The sessions whose copies are listed: this one first. Each is
    // {id, copyKey, count, printed (copy number -> Date)}.
    let current = { id: null, copyKey: null, count: 0, printed: new Map() };
    let earlier = null;
    let keep = 0;

    const total = () => current.count + (earlier ? earlier.count : 0);
    function showLink() {
      el.link.hidden = total() === 0;
      el.link.textContent = "Printed copies (" + total() + ")";
    }

    const authorised = (of) => ({ headers: { Authorization: "Bearer " + of.copyKey }, cache: "no-store" });

    // A link that fetches copy `number` of `of` and offers it as a file; the
    // keys then go back to the terminal.
    function copyLink(of, number, text) {
      const a = document.createElement("a");
      a.href = "#copy-" + number;
      a.textContent = text;
      a.addEventListener("click", async (event) => {
        event.preventDefault();
        try {
          const answer = await fetch("/copies/" + encodeURIComponent(of.id) + "/" + number, authorised(of));
          if (!answer.ok) throw new Error(String(answer.status));
          const copy = await answer.blob();
          const url = URL.createObjectURL(copy);
          const save = document.createElement("a");
          save.href = url;
          save.download = copyFileName(number, of.printed.get(number) || new Date(), searchOf(await copy.text()));
          document.body.append(save);
          save.click();
          save.remove();
          setTimeout(() => URL.revokeObjectURL(url), 60000);
        } catch {
          el.news.textContent = "Copy " + number + " could not be fetched: it is no longer kept.";
        }
        focusTerminal();
      });
      return a;
    }

    // The list of `of`'s copies from the server, or null where it keeps none.
    async function fetchList(of) {
      try {
        const answer = await fetch("/copies/" + encodeURIComponent(of.id), authorised(of));
        if (answer.ok) return (await answer.json()).copies;
      } catch { /* none */ }
      return null;
    }

    function item(content) {
      const li = document.createElement("li");
      li.append(content);
      return li;
    }

    async function list() {
      const [mine, before] = await Promise.all([
        current.id ? fetchList(current) : Promise.resolve([]),
        earlier ? fetchList(earlier) : Promise.resolve(null),
      ]);
      if (earlier && !before) {
        earlier = null;
        showLink();
      }
      const out = [];
      const listed = (of, copies) => {
        const ol = document.createElement("ol");
        for (const copy of copies)
          ol.append(item(copyLink(of, copy.number, "Copy " + copy.number + " (" + copy.size + " bytes)")));
        return ol;
      };
      if (!mine) out.push(item("The copies are no longer kept."));
      else if (before && before.length) {
        const heading = (text) => { const h = document.createElement("h3"); h.textContent = text; return h; };
        if (mine.length) out.push(item(heading("This session")), item(listed(current, mine)));
        out.push(item(heading("The session before")), item(listed(earlier, before)));
      } else {
        for (const copy of mine) out.push(item(copyLink(current, copy.number, "Copy " + copy.number + " (" +
          copy.size + " bytes)")));
      }
      el.list.replaceChildren(...out);
    }

    function close(giveBack) {
      if (el.box.hidden) return;
      el.box.hidden = true;
      el.link.setAttribute("aria-expanded", "false");
      if (giveBack) focusTerminal();
    }

    el.link.addEventListener("click", async (event) => {
      event.preventDefault();
      if (!el.box.hidden) {
        close(true);
        return;
      }
      el.box.hidden = false;
      el.link.setAttribute("aria-expanded", "true");
      el.kept.textContent = keptFor(keep);
      el.box.focus();
      await list();
    });
    el.close.addEventListener("click", () => close(true));
    // Esc closes the list from anywhere in it, and from its link.
    for (const where of [el.box, el.link]) {
      where.addEventListener("keydown", (event) => {
        if (event.key === "Escape" && !el.box.hidden) {
          event.preventDefault();
          close(true);
        }
      });
    }

    return {
      // The session the page now shows; `info` as connection.js gives it.
      session(info) {
        if (current.id !== info.id) current = { id: info.id, copyKey: info.copyKey, count: 0, printed: new Map() };
        current.copyKey = info.copyKey;
        keep = Number(info.keep) || keep;
        this.count(info.copies, false);
      },
      // The number of this session's finished copies.
      count(count, announce) {
        const before = current.count;
        current.count = count;
        for (let n = before + 1; n <= count; n++) current.printed.set(n, new Date());
        showLink();
        if (!el.box.hidden) list();
        if (announce && count > before) {
          const link = copyLink(current, count, "Download copy " + count);
          const first = before === 0 ? " Printed copies are offered here as text files." : "";
          el.news.replaceChildren("Copy " + count + " printed." + first + " ", link);
        }
      },
      // A new session in place of the ended one: its copies stay listed
      // while the server keeps them.
      startAgain() {
        if (current.id && current.count > 0) earlier = current;
        current = { id: null, copyKey: null, count: 0, printed: new Map() };
        close(false);
        showLink();
        el.news.replaceChildren();
      },
      // A session of another tab's or lost for good: nothing of it is listed.
      forget() {
        current = { id: null, copyKey: null, count: 0, printed: new Map() };
        close(false);
        showLink();
        el.news.replaceChildren();
      },
      close,
    };
  }

  page.makeCopies = makeCopies;
})(window.quendarParts);
