// The Worksheets panel beside the terminal: the officer's worksheets, the
// last saved first, each with its client, loan amount, sale price and the
// two ratios (marked when over their limits, as the screen blinks them),
// filtered as the officer types. Open starts a session with one (in a tab
// of its own); a worksheet downloads as its file, its JSON or its pages, and
// the chosen ones (or all) as one CSV. Files come in by the Upload button or
// dropped onto the panel; a taken name asks "keep both" or "replace".
// Removed worksheets are listed for their restore; an office manager also
// sees every officer's worksheets, read-only. The panel folds away (the
// terminal keeps its 80x25 and grows into the room); unless the officer
// chose, it is open on a wide window and folded on a narrow one. One
// module: the page's reload asks again for each of its files.

/**
 * @typedef {import("../protocol.js").WorksheetSummary} WorksheetSummary
 * @typedef {import("../protocol.js").WorksheetList} WorksheetList
 * @typedef {import("../protocol.js").RemovedSummary} RemovedSummary
 * @typedef {import("../protocol.js").RemovedList} RemovedList
 * @typedef {import("../protocol.js").OfficeList} OfficeList
 * @typedef {import("../protocol.js").Kept} Kept
 * @typedef {import("../protocol.js").WorksheetRefusal} WorksheetRefusal
 */

/** Below this width (CSS pixels) the panel starts folded, the screen taking the room. */
const wideEnough = 1280;
const choiceKey = "kavorin-worksheets-panel";
// Without the terminal's connection (no session on the page) the list is
// asked for again this often, while the page is in view.
const pollMs = 5000;

// ---- the calls to the server ---------------------------------------------
//
// The lists, the downloads (fetched, so that a refusal is shown in the panel
// instead of becoming a file), the uploads with their answer to a taken
// name, removals and restores. Each resolves with the answer, or throws a
// Refused with the server's words for the officer.

// The most the server reads of an upload (a JSON export's cap and a byte):
// a larger file is refused without sending it.
const maxUploadBytes = 1024 * 1024 + 1;

export class Refused extends Error {
  /** @param {number} status @param {WorksheetRefusal} refusal */
  constructor(status, refusal) {
    super(refusal.message);
    this.status = status;
    this.refusal = refusal;
  }
}

/**
 * The server's refusal of an answer that is not ok, in words.
 * @param {Response} r @returns {Promise<Refused>}
 */
async function refusalOf(r) {
  const text = await r.text().catch(() => "");
  try {
    const refusal = /** @type {WorksheetRefusal} */ (JSON.parse(text));
    if (typeof refusal.message === "string") return new Refused(r.status, refusal);
  } catch {
    // the router's own answer, in plain text
  }
  /** @type {Record<number, string>} */
  const plain = {
    401: "Your login has ended: log in again.",
    403: "The server refused it.",
    404: "It is not there (any more).",
    413: "The file is too large: a worksheet file holds at most 128 KiB, a JSON export at most 1 MiB.",
  };
  const message = plain[r.status] ?? `The server answered ${r.status}${text ? `: ${text.trim()}` : ""}.`;
  return new Refused(r.status, { kind: "failed", message });
}

/**
 * @param {string} url @param {RequestInit} [init] @returns {Promise<Response>}
 * @throws {Refused}
 */
async function call(url, init) {
  let r;
  try {
    r = await fetch(url, { cache: "no-store", ...init });
  } catch {
    throw new Refused(0, { kind: "failed", message: "The server cannot be reached." });
  }
  if (!r.ok) throw await refusalOf(r);
  return r;
}

/** @template T @param {string} url @param {RequestInit} [init] @returns {Promise<T>} */
async function json(url, init) {
  return (await call(url, init)).json();
}

/** @param {string} name */
const part = (name) => encodeURIComponent(name);

/** @returns {Promise<WorksheetList>} */
export const fetchWorksheets = () => json("/worksheets");

/** @returns {Promise<RemovedList>} */
export const fetchRemoved = () => json("/worksheets/removed");

/** @returns {Promise<OfficeList>} */
export const fetchOffice = () => json("/office");

/**
 * The file name the answer's Content-Disposition gives, else FALLBACK.
 * @param {Response} r @param {string} fallback
 */
function fileNameOf(r, fallback) {
  const header = r.headers.get("content-disposition") ?? "";
  const exact = /filename\*=UTF-8''([^;]+)/i.exec(header)?.[1];
  if (exact) {
    try {
      return decodeURIComponent(exact);
    } catch {
      // the plain one
    }
  }
  return /filename="([^"]*)"/.exec(header)?.[1] ?? fallback;
}

/** The blob saved by the browser as a download. @param {Blob} blob @param {string} fileName */
function save(blob, fileName) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/**
 * Fetches a download and hands it to the browser.
 * @param {string} url @param {string} fallback its name, should the answer not give one
 * @param {RequestInit} [init]
 * @returns {Promise<{fileName: string, leftOut: number}>} leftOut: worksheets a CSV leaves out
 */
async function download(url, fallback, init) {
  const r = await call(url, init);
  const fileName = fileNameOf(r, fallback);
  save(await r.blob(), fileName);
  return { fileName, leftOut: Number(r.headers.get("kavorin-left-out") ?? 0) };
}

/**
 * One of the officer's worksheets: its file, its JSON or its pages.
 * @param {string} name @param {"kvr" | "json" | "pdf"} kind
 */
export const downloadWorksheet = (name, kind) =>
  download(`/worksheets/${part(name)}/${kind}`, `${name}.${kind}`);

/** The CSV of the chosen worksheets, or of all of them. @param {string[]} [names] */
export const downloadCsv = (names) =>
  names
    ? download("/worksheets.csv", "worksheets.csv", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ names }),
      })
    : download("/worksheets.csv", "worksheets.csv");

/** For a manager: an officer's worksheet as JSON or its pages. @param {string} officer @param {string} name @param {"json" | "pdf"} kind */
export const downloadOfficeWorksheet = (officer, name, kind) =>
  download(`/office/${part(officer)}/${part(name)}/${kind}`, `${name}.${kind}`);

/** For a manager: every officer's worksheets in one CSV. */
export const downloadOfficeCsv = () => download("/office.csv", "office-worksheets.csv");

/**
 * Uploads a file; a taken name is refused (409) unless ANSWER says what to do.
 * @param {File} file @param {"keep both" | "replace"} [answer] @returns {Promise<Kept>}
 */
export function uploadWorksheet(file, answer) {
  const query = new URLSearchParams({ file: file.name, ...(answer ? { answer } : {}) });
  return json(`/worksheets?${query}`, {
    method: "POST",
    headers: { "Content-Type": "application/octet-stream" },
    body: file,
  });
}

/** @param {string} name @returns {Promise<RemovedSummary>} */
export const removeWorksheet = (name) => json(`/worksheets/${part(name)}`, { method: "DELETE" });

/** @param {string} id @returns {Promise<Kept>} */
export const restoreWorksheet = (id) => json(`/worksheets/removed/${part(id)}/restore`, { method: "POST" });

// ---- a worksheet as the panel draws it ---------------------------------

const money = new Intl.NumberFormat("en-US", {
  style: "currency",
  currency: "USD",
  maximumFractionDigits: 0,
});

/** An amount as the panel shows it. @param {number | null} v */
export function moneyText(v) {
  return v === null ? "—" : money.format(v);
}

/** A ratio as the panel shows it. @param {number | null} v */
export function ratioText(v) {
  return v === null ? "—" : `${v.toFixed(1)}%`;
}

/** When a worksheet was saved or removed. @param {number} t ms since the epoch */
export function timeText(t) {
  return new Date(t).toLocaleString([], {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
  });
}

/**
 * An element with its attributes and children.
 * @param {string} tag @param {Record<string, string>} [attributes] @param {(Node | string)[]} children
 * @returns {HTMLElement}
 */
export function element(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) e.setAttribute(name, value);
  e.append(...children);
  return e;
}

/** @param {string} label @param {() => void} action @param {string} [title] */
export function button(label, action, title) {
  const b = /** @type {HTMLButtonElement} */ (element("button", { type: "button" }, label));
  if (title) b.title = title;
  b.addEventListener("click", action);
  return b;
}

/**
 * The two ratios, each marked when over its limit.
 * @param {{mortgageRatio: number | null, totalRatio: number | null, mortgageRatioOver: boolean,
 *   totalRatioOver: boolean}} w
 */
export function ratiosLine(w) {
  const ratio = (/** @type {string} */ which, /** @type {number | null} */ v, /** @type {boolean} */ over) =>
    element(
      "b",
      over ? { class: `ratio ${which} over`, title: "over its limit" } : { class: `ratio ${which}` },
      ratioText(v),
    );
  return element(
    "span",
    { class: "ratios" },
    "Mortgage ",
    ratio("mortgage", w.mortgageRatio, w.mortgageRatioOver),
    " · Total ",
    ratio("total", w.totalRatio, w.totalRatioOver),
  );
}

/** @param {WorksheetSummary} w */
export function figuresLine(w) {
  return element(
    "span",
    { class: "figures" },
    "Loan ",
    element("b", { class: "loan" }, moneyText(w.loanAmount)),
    " · Sale ",
    element("b", { class: "sale" }, moneyText(w.salePrice)),
  );
}

/**
 * Whether the worksheet answers the filter: its name or its client's.
 * @param {{name: string, client: string}} w @param {string} text lower case
 */
export function matches(w, text) {
  return !text || w.name.toLowerCase().includes(text) || w.client.toLowerCase().includes(text);
}

// ---- the office, for a manager --------------------------------------------

/**
 * An office manager's part of the panel: every officer's worksheets,
 * grouped by officer, read-only (each as JSON or its pages), and the
 * office's CSV with an officer column. Only a manager's page shows it, and
 * only a manager's login gets the server's answers.
 */
export class OfficeView {
  /** @param {{say: (text: string, fault?: boolean) => void}} panel where its words go */
  constructor(panel) {
    this.panel = panel;
    this.text = "";
    this.officers = element("div", { id: "office-officers" });
    this.root = /** @type {HTMLDetailsElement} */ (
      element(
        "details",
        { id: "office-box", hidden: "" },
        element("summary", {}, "The office (every officer's worksheets)"),
        element(
          "p",
          { class: "tools" },
          button("Office CSV", () => void this.#csv(), "Every officer's worksheets, with an officer column"),
        ),
        this.officers,
      )
    );
    this.root.addEventListener("toggle", () => {
      if (this.root.open) void this.refresh();
    });
  }

  /** Shown to a manager only. @param {boolean} manager */
  show(manager) {
    this.root.hidden = !manager;
    if (manager && this.root.open) void this.refresh();
  }

  /** @param {string} text the panel's filter, lower case */
  filter(text) {
    this.text = text;
    for (const li of this.officers.querySelectorAll("li.worksheet")) {
      const item = /** @type {HTMLElement} */ (li);
      item.hidden = !matches({ name: item.dataset.name ?? "", client: item.dataset.client ?? "" }, text);
    }
  }

  async refresh() {
    /** @type {OfficeList} */
    let office;
    try {
      office = await fetchOffice();
    } catch (e) {
      this.panel.say(`The office's worksheets cannot be listed: ${/** @type {Error} */ (e).message}`, true);
      return;
    }
    this.officers.replaceChildren(
      ...office.officers.map(({ officer, worksheets }) => {
        const group = element(
          "section",
          { class: "officer" },
          element("h3", {}, `${officer} (${worksheets.length})`),
          element(
            "ul",
            {},
            ...worksheets.map((w) => {
              const readable = w.problem === undefined;
              const li = element(
                "li",
                { class: "worksheet" },
                element(
                  "div",
                  { class: "head" },
                  element("span", { class: "name" }, w.name),
                  element("span", { class: "saved", title: "last saved" }, timeText(w.savedAt)),
                ),
                element("div", { class: "client" }, w.client || "(no client's name)"),
                ...(readable
                  ? [
                      element("div", {}, figuresLine(w)),
                      element("div", {}, ratiosLine(w)),
                      element(
                        "span",
                        { class: "actions" },
                        button("JSON", () => void this.#download(officer, w.name, "json")),
                        button("PDF", () => void this.#download(officer, w.name, "pdf")),
                      ),
                    ]
                  : [element("div", { class: "problem" }, w.problem ?? "")]),
              );
              li.dataset.name = w.name;
              li.dataset.client = w.client;
              return li;
            }),
          ),
        );
        group.dataset.officer = officer;
        return group;
      }),
    );
    this.filter(this.text);
  }

  /** @param {string} officer @param {string} name @param {"json" | "pdf"} kind */
  async #download(officer, name, kind) {
    try {
      await downloadOfficeWorksheet(officer, name, kind);
    } catch (e) {
      this.panel.say(/** @type {Error} */ (e).message, true);
    }
  }

  async #csv() {
    try {
      const { leftOut } = await downloadOfficeCsv();
      if (leftOut)
        this.panel.say(`${leftOut} worksheets the program cannot read are left out of the office CSV.`);
    } catch (e) {
      this.panel.say(/** @type {Error} */ (e).message, true);
    }
  }
}

// ---- the panel -------------------------------------------------------------

export class WorksheetsPanel {
  /**
   * @param {HTMLElement} root the panel's place
   * @param {{frame: HTMLElement, open: (name: string) => void, live: () => boolean}} o
   *   frame: the terminal's, which the panel stands beside; open: a new session with the
   *   worksheet; live: whether the page's session is connected (it tells of changes)
   */
  constructor(root, o) {
    this.root = root;
    // The terminal's frame and the panel side by side: the frame keeps
    // what the panel leaves.
    const workspace = element("div", { id: "workspace" });
    o.frame.before(workspace);
    workspace.append(o.frame, root);
    this.openInSession = o.open;
    this.live = o.live;
    /** @type {WorksheetSummary[]} */
    this.items = [];
    /** The names chosen for the CSV. @type {Set<string>} */
    this.selected = new Set();
    /** @type {RemovedSummary[]} */
    this.removedItems = [];
    this.role = "officer";
    /** Whether the list has been read once. */
    this.loaded = false;
    /** @type {Promise<void> | undefined} */
    this.refreshing = undefined;
    this.again = false;

    this.fold = button(
      "Worksheets",
      () => this.setOpen(!this.isOpen, true),
      "Fold the panel away or open it",
    );
    this.fold.id = "worksheets-fold";
    this.filter = /** @type {HTMLInputElement} */ (
      element("input", { type: "search", id: "worksheets-filter", placeholder: "Filter: name or client" })
    );
    this.filter.addEventListener("input", () => this.#applyFilter());
    this.picker = /** @type {HTMLInputElement} */ (
      element("input", { type: "file", accept: ".kvr,.json", multiple: "", hidden: "" })
    );
    this.picker.addEventListener("change", () => {
      const files = [...(this.picker.files ?? [])];
      this.picker.value = "";
      void this.upload(files);
    });
    this.uploadButton = button("Upload…", () => this.picker.click(), "A worksheet (.kvr) or its JSON export");
    this.uploadButton.id = "worksheets-upload";
    this.csvButton = button("CSV of all", () => void this.#csv());
    this.csvButton.id = "worksheets-csv";
    this.message = element("p", { id: "worksheets-message", role: "status", hidden: "" });
    this.count = element("p", { id: "worksheets-count", class: "count" });
    this.list = element("ul", { id: "worksheets-list" });
    this.removedNote = element("p", { class: "note" });
    this.removedList = element("ul", { id: "worksheets-removed" });
    this.removedBox = /** @type {HTMLDetailsElement} */ (
      element(
        "details",
        { id: "worksheets-removed-box" },
        element("summary", {}, "Removed worksheets"),
        this.removedNote,
        this.removedList,
      )
    );
    this.removedBox.addEventListener("toggle", () => {
      if (this.removedBox.open) void this.refreshRemoved();
    });
    this.office = new OfficeView(this);
    this.body = element(
      "div",
      { id: "worksheets-body" },
      element("div", { class: "tools" }, this.filter, this.uploadButton, this.csvButton, this.picker),
      this.message,
      this.count,
      this.list,
      this.removedBox,
      this.office.root,
    );
    this.dialog = this.#takenDialog();
    root.replaceChildren(this.fold, this.body, this.dialog);
    this.#dropping();

    // Open on a wide window unless the officer chose; the choice is kept.
    this.wide = matchMedia(`(min-width: ${wideEnough}px)`);
    this.wide.addEventListener("change", () => {
      if (localStorage.getItem(choiceKey) === null) this.setOpen(this.wide.matches, false);
    });
    const choice = localStorage.getItem(choiceKey);
    this.setOpen(choice === null ? this.wide.matches : choice === "open", false);

    // Changes come by the terminal's connection; without one, the list is
    // looked at again now and then.
    setInterval(() => {
      if (this.isOpen && !this.live() && document.visibilityState === "visible") void this.refresh();
    }, pollMs);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible" && this.isOpen) void this.refresh();
    });
  }

  get isOpen() {
    return !this.root.classList.contains("folded");
  }

  /** @param {boolean} open @param {boolean} chosen by the officer (kept for the next page) */
  setOpen(open, chosen) {
    this.root.classList.toggle("folded", !open);
    this.body.hidden = !open;
    this.fold.setAttribute("aria-expanded", String(open));
    this.fold.textContent = open ? "Worksheets ▸" : "◂ Worksheets";
    if (chosen) localStorage.setItem(choiceKey, open ? "open" : "folded");
    if (open) void this.refresh();
  }

  /** The server said the worksheets changed. */
  changed() {
    if (this.isOpen || this.loaded) void this.refresh();
  }

  /** A line for the officer: what was done, or why not. @param {string} text @param {boolean} [fault] */
  say(text, fault = false) {
    this.message.textContent = text;
    this.message.classList.toggle("fault", fault);
    this.message.hidden = !text;
  }

  /**
   * The list read again (one reading at a time; a change meanwhile reads
   * once more after it).
   */
  refresh() {
    if (this.refreshing) {
      this.again = true;
      return this.refreshing;
    }
    this.refreshing = (async () => {
      try {
        do {
          this.again = false;
          const list = await fetchWorksheets();
          this.role = list.role;
          this.items = list.worksheets;
          this.loaded = true;
          this.#render();
          this.office.show(list.role === "manager");
        } while (this.again);
        // The removed ones only while their list is open.
        if (this.removedBox.open) await this.refreshRemoved();
      } catch (e) {
        this.say(`The worksheets cannot be listed: ${/** @type {Error} */ (e).message}`, true);
      } finally {
        this.refreshing = undefined;
      }
    })();
    return this.refreshing;
  }

  async refreshRemoved() {
    try {
      const r = await fetchRemoved();
      this.removedItems = r.removed;
      this.removedNote.textContent =
        (r.removed.length ? "" : "None. ") +
        `A removed worksheet is kept for ${r.keptDays} days, then deleted.`;
      this.removedList.replaceChildren(...r.removed.map((item) => this.#removedItem(item)));
    } catch (e) {
      this.say(`The removed worksheets cannot be listed: ${/** @type {Error} */ (e).message}`, true);
    }
  }

  #render() {
    const names = new Set(this.items.map((w) => w.name));
    for (const name of this.selected) if (!names.has(name)) this.selected.delete(name);
    this.list.replaceChildren(...this.items.map((w) => this.#item(w)));
    this.#applyFilter();
  }

  #applyFilter() {
    const text = this.filter.value.trim().toLowerCase();
    let shown = 0;
    for (const [i, li] of [...this.list.children].entries()) {
      const w = this.items[i];
      const show = w !== undefined && matches(w, text);
      /** @type {HTMLElement} */ (li).hidden = !show;
      if (show) ++shown;
    }
    this.count.textContent =
      this.items.length === 0
        ? "No worksheets yet: save one in the program (F, S), or upload one."
        : shown === this.items.length
          ? `${this.items.length} worksheet${this.items.length === 1 ? "" : "s"}`
          : `${shown} of ${this.items.length} worksheets`;
    this.office.filter(text);
    this.#csvLabel();
  }

  #csvLabel() {
    const n = this.selected.size;
    this.csvButton.textContent = n ? `CSV of ${n} chosen` : "CSV of all";
  }

  /** @param {WorksheetSummary} w */
  #item(w) {
    const pick = /** @type {HTMLInputElement} */ (element("input", { type: "checkbox" }));
    pick.checked = this.selected.has(w.name);
    pick.setAttribute("aria-label", `Choose ${w.name} for the CSV`);
    pick.addEventListener("change", () => {
      if (pick.checked) this.selected.add(w.name);
      else this.selected.delete(w.name);
      this.#csvLabel();
    });
    const readable = w.problem === undefined;
    const actions = element(
      "span",
      { class: "actions" },
      ...(readable
        ? [
            button("Open", () => this.openWorksheet(w.name), `A new session with ${w.name}`),
            button(".kvr", () => void this.#download(w.name, "kvr"), "The worksheet file"),
            button(
              "JSON",
              () => void this.#download(w.name, "json"),
              "Every item and figure (kavorin --export)",
            ),
            button("PDF", () => void this.#download(w.name, "pdf"), "Its three report pages"),
          ]
        : [button(".kvr", () => void this.#download(w.name, "kvr"), "The worksheet file")]),
      button("Remove", () => void this.#remove(w.name), "Into the removed worksheets, for a restore"),
    );
    const li = element(
      "li",
      { class: readable ? "worksheet" : "worksheet unreadable" },
      element(
        "div",
        { class: "head" },
        element("label", {}, pick, " ", element("span", { class: "name" }, w.name)),
        element("span", { class: "saved", title: "last saved" }, timeText(w.savedAt)),
      ),
      element("div", { class: "client" }, w.client || "(no client's name)"),
      ...(readable
        ? [element("div", {}, figuresLine(w)), element("div", {}, ratiosLine(w))]
        : [element("div", { class: "problem" }, w.problem ?? "")]),
      actions,
    );
    li.dataset.name = w.name;
    return li;
  }

  /** @param {RemovedSummary} item */
  #removedItem(item) {
    const li = element(
      "li",
      {},
      element("span", { class: "name" }, item.name),
      " ",
      element("span", { class: "saved", title: "removed" }, timeText(item.removedAt)),
      " ",
      button("Restore", () => void this.#restore(item), `${item.name} back among the worksheets`),
    );
    li.dataset.id = item.id;
    return li;
  }

  /** A new session with the worksheet, in a tab of its own (this one where tabs cannot open). @param {string} name */
  openWorksheet(name) {
    const tab = window.open(`/?open=${encodeURIComponent(name)}`, "_blank");
    if (tab) tab.opener = null;
    else this.openInSession(name);
  }

  /**
   * Runs an action of the panel: its word said, or its refusal.
   * @param {() => Promise<string | undefined>} work its word when done
   */
  async #act(work) {
    try {
      const done = await work();
      if (done !== undefined) this.say(done);
    } catch (e) {
      this.say(/** @type {Error} */ (e).message, true);
    }
  }

  /** @param {string} name @param {"kvr" | "json" | "pdf"} kind */
  #download(name, kind) {
    return this.#act(async () => {
      await downloadWorksheet(name, kind);
      return "";
    });
  }

  #csv() {
    return this.#act(async () => {
      // In the order of the CSV of all: by file name.
      const names = this.selected.size
        ? this.items
            .filter((w) => this.selected.has(w.name))
            .sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : 0))
            .map((w) => w.name)
        : undefined;
      const { leftOut } = await downloadCsv(names);
      return leftOut
        ? `${leftOut} worksheet${leftOut === 1 ? "" : "s"} the program cannot read ${leftOut === 1 ? "is" : "are"} left out of the CSV (marked in the list).`
        : "";
    });
  }

  /** @param {string} name */
  #remove(name) {
    return this.#act(async () => {
      const removed = await removeWorksheet(name);
      this.selected.delete(name);
      await this.refresh();
      await this.refreshRemoved();
      return `${removed.name} is among the removed worksheets: Restore brings it back.`;
    });
  }

  /** @param {RemovedSummary} item */
  #restore(item) {
    return this.#act(async () => {
      const kept = await restoreWorksheet(item.id);
      await this.refresh();
      await this.refreshRemoved();
      return kept.name === item.name
        ? `${kept.name} is back.`
        : `${item.name} is back as ${kept.name} (its name was taken meanwhile).`;
    });
  }

  /**
   * Uploads the files one after the other; a taken name is asked about.
   * @param {File[]} files
   */
  async upload(files) {
    /** @type {string[]} */
    const said = [];
    let fault = false;
    for (const file of files) {
      try {
        // Beyond what the server reads at all: said without sending it.
        if (file.size > maxUploadBytes)
          throw new Error(
            "too large: a worksheet file holds at most 128 KiB, a JSON export at most 1 MiB; nothing was kept",
          );
        let kept;
        try {
          kept = await uploadWorksheet(file);
        } catch (e) {
          if (!(e instanceof Refused) || e.refusal.kind !== "taken") throw e;
          const answer = await this.askTaken(e.refusal);
          if (!answer) {
            said.push(`${file.name}: not uploaded.`);
            continue;
          }
          kept = await uploadWorksheet(file, answer);
        }
        said.push(
          kept.replaced?.length
            ? `${file.name} is ${kept.name} now; the one before is among the removed worksheets.`
            : `${file.name} is kept as ${kept.name}.`,
        );
      } catch (e) {
        fault = true;
        said.push(`${file.name}: ${/** @type {Error} */ (e).message}`);
      }
    }
    this.say(said.join(" "), fault);
    await this.refresh();
    await this.refreshRemoved();
  }

  #takenDialog() {
    const text = element("p", { id: "worksheets-taken-text" });
    const choices = element(
      "form",
      { method: "dialog", class: "choices" },
      element("button", { value: "keep both", id: "worksheets-keep-both" }, "Keep both"),
      element("button", { value: "replace", id: "worksheets-replace" }, "Replace"),
      element("button", { value: "", id: "worksheets-cancel" }, "Cancel"),
    );
    const dialog = /** @type {HTMLDialogElement} */ (
      element("dialog", { id: "worksheets-taken" }, text, choices)
    );
    this.takenText = text;
    return dialog;
  }

  /**
   * "keep both", "replace", or undefined (not at all), as the officer answers.
   * @param {import("../protocol.js").WorksheetRefusal} refusal
   * @returns {Promise<"keep both" | "replace" | undefined>}
   */
  askTaken(refusal) {
    const name = refusal.name ?? "";
    /** @type {HTMLElement} */ (this.takenText).textContent =
      `A worksheet "${name}" is there already (${(refusal.taken ?? []).join(", ")}). ` +
      `Keep both (the upload becomes "${refusal.freeName ?? ""}"), or replace it (the one there goes to the removed worksheets)?`;
    this.dialog.returnValue = "";
    this.dialog.showModal();
    return new Promise((resolve) => {
      this.dialog.addEventListener(
        "close",
        () => {
          const v = this.dialog.returnValue;
          resolve(v === "keep both" || v === "replace" ? v : undefined);
        },
        { once: true },
      );
    });
  }

  /** Files dropped onto the panel are uploaded; dropped anywhere else, nothing. */
  #dropping() {
    const hasFiles = (/** @type {DragEvent} */ e) => [...(e.dataTransfer?.types ?? [])].includes("Files");
    let depth = 0;
    this.root.addEventListener("dragenter", (e) => {
      if (!hasFiles(e)) return;
      ++depth;
      this.root.classList.add("dropping");
    });
    this.root.addEventListener("dragleave", () => {
      if (--depth <= 0) {
        depth = 0;
        this.root.classList.remove("dropping");
      }
    });
    this.root.addEventListener("dragover", (e) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
    });
    this.root.addEventListener("drop", (e) => {
      e.preventDefault();
      e.stopPropagation();
      depth = 0;
      this.root.classList.remove("dropping");
      const files = [...(e.dataTransfer?.files ?? [])];
      if (files.length === 0) return;
      if (!this.isOpen) this.setOpen(true, false);
      void this.upload(files);
    });
    // A file dropped beside the panel would make the browser leave the page
    // for it.
    addEventListener("dragover", (e) => e.preventDefault());
    addEventListener("drop", (e) => e.preventDefault());
  }
}
