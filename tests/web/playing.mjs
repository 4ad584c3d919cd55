// SPDX-License-Identifier: MIT
// Playing in the page as a person does, for the tests that need a game on the world map:
// the state polled until it holds, the name typed, keys tapped.
import { setTimeout as sleep } from 'node:timers/promises';
import { gameState, passes } from './harness.mjs';

export const START_VIEW = { viewX: 101, viewY: 106 };
export const FACING_RIGHT = 6;
// Release codes of the keys the tests tap.
export const RELEASE = { s: 0x9f, l: 0xa6, z: 0xac, y: 0x95, i: 0x97, esc: 0x81 };

// Polls the game's state until `holds` is true of it.
export async function until(page, holds, what, timeout = 8000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const state = await gameState(page);
    if (holds(state)) return state;
    if (Date.now() > deadline) throw new Error(`the game never reached ${what}; it stands at ${JSON.stringify(pick(state))}`);
    await sleep(40);
  }
}

export function pick(s) {
  const keys = ['frame', 'playerName', 'viewX', 'viewY', 'fineX', 'facing', 'inventoryOpen', 'lastScancode', 'videoMode'];
  return Object.fromEntries(keys.map((k) => [k, s[k]]));
}

// The game has taken over the keyboard once the name is in: it plays on the map.
export const onTheMap = (s) => s.oldKeyboardVector.segment !== 0;
export const moved = (from) => (s) => s.viewX !== from.viewX || s.viewY !== from.viewY || s.fineX !== from.fineX || s.fineY !== from.fineY;

// Waits until the hero stands still (no walk key held, the place unchanged over some passes).
export async function settled(page) {
  let last = await gameState(page);
  for (let i = 0; i < 100; ++i) {
    await passes(page, 8);
    const now = await gameState(page);
    if (!moved(last)(now) && [now.keyLeft, now.keyRight, now.keyUp, now.keyDown].every((k) => k !== 1)) return now;
    last = now;
  }
  throw new Error('the hero never stood still');
}

// Opens the page at `url` and types a name as a player does, ending on the world map.
export async function startPlaying(page, url, name = 'HERO') {
  await page.goto(url);
  await page.waitForFunction(() => window.islesStats.passes > 5);
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Playing.');
  return until(page, (s) => s.playerName === name && onTheMap(s), 'the world map after the name');
}

// Taps a key and waits until the game has read its release.
export async function tap(page, code, release) {
  await page.keyboard.press(code);
  return until(page, (s) => s.lastScancode === release, `the release of ${code}`);
}

// Walks with `code` held for `frames` passes and waits until the hero stands.
export async function walk(page, code, frames) {
  await page.keyboard.down(code);
  await passes(page, frames);
  await page.keyboard.up(code);
  return settled(page);
}
