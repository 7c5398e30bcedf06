// What the page puts on window for the tests and the browser's console.
interface Window {
  kavorin: {
    term: import("@xterm/xterm").Terminal;
    blinker: {
      visible: boolean;
      blinkingCells(): [number, number][];
      draw(): void;
      hold(visible: boolean): void;
      run(): void;
    };
    bell: { rings: number; tones: number; refusals: number };
    fitter: { fits: number };
    fit(): void;
    readonly cursorShape: string;
    readonly running: boolean;
    readonly firstFrameAt: number | undefined;
    readonly connection: { drop(): void } | undefined;
    readonly held: number;
    readonly phase: string;
    worksheets: { readonly isOpen: boolean; refresh(): Promise<void> };
  };
}
