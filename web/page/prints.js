// The printed reports of the officer's sessions, newest first, as downloads.

export class Prints {
  /** @param {HTMLElement} list */
  constructor(list) {
    this.list = list;
    /** @type {string[]} */
    this.names = [];
  }

  /** @param {string} name */
  add(name) {
    if (this.names.includes(name)) return;
    this.names.unshift(name);
    const item = document.createElement("li");
    const link = document.createElement("a");
    link.href = `/prints/${encodeURIComponent(name)}`;
    link.download = name;
    link.textContent = name.replace(
      /^kavorin-(\d+-\d+-\d+)-(\d\d)(\d\d)(\d\d)(-\d+)?\.pdf$/,
      "$1 $2:$3:$4$5",
    );
    link.title = name;
    item.append(link);
    this.list.prepend(item);
  }

  /** The ones already there when the page opens. */
  load() {
    fetch("/prints")
      .then((r) => (r.ok ? r.json() : []))
      .then((/** @type {string[]} */ names) => names.reverse().forEach((n) => this.add(n)))
      .catch(() => {});
  }
}
