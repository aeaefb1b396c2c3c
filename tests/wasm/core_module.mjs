// Drives the core's WebAssembly module under node as tests/wasm/core_driver.cpp drives the
// native core, prints what it answers in the same form and compares the two prints line by line.
//
//     node core_module.mjs MODULE.wasm DRIVER
import { readFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { WASI } from 'node:wasi';
import process from 'node:process';

const [modulePath, driver] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [], env: {}, returnOnExit: true });
const { instance } = await WebAssembly.instantiate(await readFile(modulePath),
                                                   wasi.getImportObject());
wasi.initialize(instance);
const zk = instance.exports;

const bytesOf = (place, size) => new Uint8Array(zk.memory.buffer, place, size);
const result = () => bytesOf(zk.zk_result(), zk.zk_result_size());
const resultText = () => new TextDecoder('utf-16le').decode(result());
const resultHex = () => Buffer.from(result()).toString('hex');
// Copies bytes into the module's memory for one call.
function withBytes(bytes, call) {
    const place = zk.zk_alloc(bytes.length);
    bytesOf(place, bytes.length).set(bytes);
    try {
        return call(place, bytes.length);
    } finally {
        zk.zk_free(place);
    }
}

function dump(c, out) {
    out.push(`== ${c.name}`);
    const loaded = withBytes(Buffer.from(c.bytes, 'hex'), (p, n) => zk.zk_load_file(p, n));
    out.push(`load ${loaded} ${loaded < 0 ? resultText() : ''}`);
    if (loaded < 0)
        return;
    const lines = zk.zk_lines();
    out.push(`lines ${lines}`, ...lineList(resultText()));
    const selected = zk.zk_rows(0);
    out.push(`rows ${selected}`, ...lineList(resultText()));
    for (let i = 0; i < lines; ++i)
        if (zk.zk_unrunnable(i))
            out.push(`unrunnable ${i + 1} ${resultText()}`);
    const board = zk.zk_board_image();
    out.push(`board ${board} ${board ? resultText() : resultHex()}`);
    for (let loopSymbols = 0; loopSymbols <= 1; ++loopSymbols) {
        const boxes = zk.zk_flowchart(loopSymbols);
        out.push(`flowchart ${loopSymbols} ${boxes}`, ...lineList(resultText()));
    }
    const saved = zk.zk_save_file();
    out.push(`save ${saved} ${saved ? '' : resultHex()}`);
    // A pupil's edits: a line picked from the choice list, an insert, a modify and a delete.
    const choices = zk.zk_choices(301, 15);
    out.push(`choices ${choices}`, ...lineList(resultText()));
    const picked = '出力  1  ON';
    const placed = withBytes(Buffer.from(picked, 'utf16le'),
                             (p, n) => zk.zk_place_line(p, n / 2));
    out.push(`place ${placed} ${placed ? resultText() : ''}`);
    const inserted = zk.zk_insert_line(0);
    out.push(`insert ${inserted} ${inserted === 1 ? resultText() : ''}`);
    out.push(`modify ${zk.zk_modify_line(1)}`);
    out.push(`delete ${zk.zk_delete_line(lines - 1)}`);
    const edited = zk.zk_rows(0);
    out.push(`rows ${edited}`, ...lineList(resultText()));
}

// The run in virtual time, stepped at the moments the module asks for, the input switched and
// the stop given at the table's times, as the page's timers will drive it.
function run(c, out) {
    for (const f of c.files)
        withBytes(Buffer.from(f.name, 'utf16le'), (name, n) =>
            withBytes(Buffer.from(f.bytes, 'hex'), (p, size) => zk.zk_run_file(name, n / 2, p, size)));
    const pressed = ms => c.presses.some(at => ms >= at && ms < at + c.pressMs);
    const answered = ms => {
        for (const line of lineList(resultText()))
            out.push(`${ms} ${line}`);
    };
    let now = 0;
    let next = zk.zk_run_start(0);
    answered(now);
    let stopped = false;
    while (next >= 0 && now < c.runMs + 60000) {
        let at = now + next;
        for (const press of c.presses)
            for (const edge of [press, press + c.pressMs])
                if (edge > now && edge < at)
                    at = edge;
        if (!stopped && c.runMs < at)
            at = c.runMs;
        now = at;
        if (!stopped && now >= c.runMs) {
            zk.zk_run_stop();
            stopped = true;
        }
        next = zk.zk_run_step(now, pressed(now) ? 1 : 0);
        answered(now);
    }
    out.push(`end ${now} ${next}`);
}

// A list the module ends each entry of with "\n".
function lineList(text) {
    return text === '' ? [] : text.slice(0, -1).split('\n');
}

const table = JSON.parse(execFileSync(driver, ['--programs'], { encoding: 'utf8' }));
const answers = [];
for (const c of table) {
    dump(c, answers);
    if (withBytes(Buffer.from(c.bytes, 'hex'), (p, n) => zk.zk_load_file(p, n)) >= 0)
        run(c, answers);
}
const mine = answers.join('\n').split('\n'); // a reason may take two lines
const native = execFileSync(driver, [], { encoding: 'utf8', maxBuffer: 64 << 20 }).split('\n');

// Exits 1 at the first line where the module's print and the native one differ.
function compare(mine, native) {
    if (native[native.length - 1] === '')
        native.pop();
    const length = Math.max(mine.length, native.length);
    for (let i = 0; i < length; ++i) {
        if (mine[i] !== native[i]) {
            console.error(`line ${i + 1} differs:\n  module: ${mine[i]}\n  native: ${native[i]}`);
            process.exit(1);
        }
    }
}

compare(mine, native);
console.log(`${table.length} programs, ${mine.length} lines: the module answers as the native core`);

// The check's verdict on runs' lights: the driver's table, answered by the module and natively.
function withNumbers(numbers, call) {
    return withBytes(new Uint8Array(Int32Array.from(numbers).buffer), (p, n) => call(p, n / 4));
}

const watches = JSON.parse(execFileSync(driver, ['--watches'], { encoding: 'utf8' }));
const verdicts = [];
for (const w of watches) {
    const conflicts = withNumbers(w.writes, (writes, nWrites) =>
        withNumbers(w.presses, (presses, nPresses) =>
            withNumbers(w.model ?? [], (model, nModel) =>
                zk.zk_watch_lights(writes, nWrites / 2, presses, nPresses, model,
                                   w.model === null ? -1 : nModel / 2, w.limitMs))));
    verdicts.push(`== ${w.name}`, `watch ${conflicts}`, ...lineList(resultText()));
}
compare(verdicts, execFileSync(driver, ['--watch-answers'], { encoding: 'utf8' }).split('\n'));
console.log(`${watches.length} runs' lights, ${verdicts.length} lines: the module's check answers as the native check`);
