// The printed reports of the officer's sessions, newest first, as
// downloads: each labelled with its client's name and its time, with a
// button that moves it to the removed prints.

/** @typedef {import("../protocol.js").PrintSummary} PrintSummary */

/** The print's time, from its name (kavorin-2026-05-03-140211-2.pdf). @param {string} name */
function timeOf(name) {
  return name.replace(/^kavorin-(\d+-\d+-\d+)-(\d\d)(\d\d)(\d\d)(-\d+)?\.pdf$/, "$1 $2:$3:$4$5");
}

/** What the list says of a print. @param {PrintSummary} p */
export function printLabel(p) {
  return p.client ? `${p.client}, ${timeOf(p.name)}` : `${timeOf(p.name)} (no client's name)`;
}

export class Prints {
  /** @param {HTMLElement} list */
  constructor(list) {
    this.list = list;
    /** @type {string[]} */
    this.names = [];
  }

  /** @param {PrintSummary} print */
  add(print) {
    const { name } = print;
    if (this.names.includes(name)) return;
    this.names.unshift(name);
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = `/prints/${encodeURIComponent(name)}`;
    // Saved under the name the server gives it: the client's and the time.
    link.download = "";
    link.textContent = printLabel(print);
    link.title = name;
    const remove = document.createElement("button");
    remove.type = "button";
    remove.className = "remove";
    remove.textContent = "Remove";
    remove.title = `Remove ${printLabel(print)} (it is kept a while among the removed prints)`;
    remove.addEventListener("click", () => void this.remove(name, item, remove));
    item.append(link, " ", remove);
    this.list.prepend(item);
  }

  /**
   * Moves the print to the removed ones on the server; the list loses it
   * once the server has.
   * @param {string} name @param {HTMLElement} item @param {HTMLButtonElement} button
   */
  async remove(name, item, button) {
    button.disabled = true;
    const status = await fetch(`/prints/${encodeURIComponent(name)}`, { method: "DELETE" }).then(
      (r) => r.status,
      () => 0,
    );
    // Gone already (removed in another window) is as good.
    if (status === 204 || status === 404) {
      item.remove();
      this.names = this.names.filter((n) => n !== name);
    } else button.disabled = false;
  }

  /** The ones already there when the page opens. */
  load() {
    fetch("/prints")
      .then((r) => (r.ok ? r.json() : []))
      .then((/** @type {PrintSummary[]} */ prints) => prints.reverse().forEach((p) => this.add(p)))
      .catch(() => {});
  }
}
