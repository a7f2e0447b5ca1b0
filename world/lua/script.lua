-- The sample world's script: the village's people, its doors, ladders and
-- trees. The server calls the script_engine_* functions below; they call
-- the server's natives. A native the server does not offer is skipped, so
-- an event then simply does less.

-- A native by name, looked up when it is called.
local function native(name)
  return function(...)
    local f = rawget(_G, name)
    if f then
      return f(...)
    end
  end
end

local mes = native("mes")
local npcsay_now = native("_npcsay")
local say_now = native("_say")
local multi = native("_multi")
local face = native("_face")
local playerbusy = native("playerbusy")
local playerunbusy = native("playerunbusy")
local npcbusy = native("npcbusy")
local npcunbusy = native("npcunbusy")
local nearnpc = native("nearnpc")
local displaybalance = native("displaybalance")
local openshop = native("openshop")
local changebound = native("changebound")
local playsound = native("playsound")
local upstairs = native("upstairs")
local downstairs = native("downstairs")
local held = native("held")
local worn = native("worn")
local give = native("give")
local statrandom = native("statrandom")
local advancestat = native("advancestat")

local WOODCUTTING = 8
local LINE_TICKS = 3          -- ticks between two lines of a conversation

-- --- conversations ---
--
-- Each runs as a coroutine per player: a line waits a few ticks (counted
-- by script_engine_process), a menu waits for the answer. While it runs
-- the NPC is held busy, and so is the player except while a menu waits; it
-- ends when its function returns, when the server cancels it (as it does
-- when the player leaves), or when the menu is closed.

local talks = {}              -- by player id: {co, npc, wait, menu}

local function finish(p)
  local t = talks[p]
  if t == nil then
    return
  end
  talks[p] = nil
  playerunbusy(p)
  if t.npc ~= nil then
    npcunbusy(t.npc)
  end
end

-- Runs the conversation until it waits again; an error in it ends it and
-- goes on as an error of the event that resumed it.
local function step(p, ...)
  local t = talks[p]
  if t == nil then
    return
  end
  local ok, err = coroutine.resume(t.co, ...)
  if not ok then
    finish(p)
    error(err, 0)
  end
  if coroutine.status(t.co) == "dead" and talks[p] == t then
    finish(p)
  end
end

local function start(p, n, body)
  if talks[p] ~= nil then
    return
  end
  talks[p] = {co = coroutine.create(body), npc = n}
  playerbusy(p)
  if n ~= nil then
    npcbusy(n)
  end
  step(p, p, n)
end

local function pause(p, ticks)
  local t = talks[p]
  if t ~= nil then
    t.wait = ticks
  end
  return coroutine.yield()
end

local function npcsay(p, n, text)
  npcsay_now(n, text)
  pause(p, LINE_TICKS)
end

local function say(p, text)
  say_now(p, text)
  pause(p, LINE_TICKS)
end

-- Offers the options and returns the number of the one chosen (1 first).
-- While the menu waits, the player is free again: walking away closes it,
-- which ends the conversation (script_engine_cancel_multi). The NPC stays
-- held until then.
local function menu(p, options)
  multi(p, options)
  local t = talks[p]
  if t ~= nil then
    t.menu = true
  end
  playerunbusy(p)
  local choice = coroutine.yield()
  playerbusy(p)
  return choice
end

-- --- the village's people ---

local function banker(p, n)
  npcsay(p, n, "Good day, would you like to access your bank account?")
  local choice = menu(p, {"Yes please", "No thank you"})
  if choice == 1 then
    say(p, "Yes please")
    displaybalance(p)
  else
    say(p, "No thank you")
    npcsay(p, n, "Very well, come back any time")
  end
end

local function shopkeeper(p, n)
  npcsay(p, n, "Hello, would you like to see what I have for sale?")
  local choice = menu(p, {"Yes please", "No thanks"})
  if choice == 1 then
    openshop(p, "generalstore")
  else
    npcsay(p, n, "Suit yourself")
  end
end

local function villager(p, n)
  npcsay(p, n, "Hello there, traveller")
  local choice = menu(p, {"What is this place?", "Where can I buy things?", "Goodbye"})
  if choice == 1 then
    say(p, "What is this place?")
    npcsay(p, n, "This is our village. The wilds lie to the north")
    npcsay(p, n, "Mind the skeletons if you go that way")
  elseif choice == 2 then
    say(p, "Where can I buy things?")
    npcsay(p, n, "The shopkeeper sells all sorts of things")
    npcsay(p, n, "And the banker will keep your money safe")
  else
    say(p, "Goodbye")
    npcsay(p, n, "Take care now")
  end
end

local function guard(p, n)
  npcsay(p, n, "Move along, the gate is watched")
end

local people = {
  banker = banker,
  shopkeeper = shopkeeper,
  villager = villager,
  guard = guard,
}

-- --- scenery ---

-- Closed bound -> the open one, and back.
local opens = {door = "doorframe", gate = "open gate"}
local closes = {doorframe = "door", ["open gate"] = "gate"}

local function chop(p)
  if not (held(p, "bronze axe", 1) or worn(p, "bronze axe")) then
    mes(p, "You need an axe to chop down this tree")
    return
  end
  mes(p, "You swing your axe at the tree...")
  if statrandom(p, WOODCUTTING, 64, 200) then
    give(p, "logs", 1)
    advancestat(p, WOODCUTTING, 100, 0)
    mes(p, "You get some logs")
  else
    mes(p, "You slip and fail to hit the tree")
  end
end

local locs = {
  tree = function(p) chop(p) end,
  ladder = function(p, x, y)
    mes(p, "You climb up the ladder")
    upstairs(p, x, y)
  end,
  ["ladder down"] = function(p, x, y)
    mes(p, "You climb down the ladder")
    downstairs(p, x, y)
  end,
  ["bank booth"] = function(p)
    local n = nearnpc(p, "banker")
    if n == nil then
      mes(p, "There is nobody behind the counter")
      return
    end
    start(p, n, banker)
  end,
}

-- --- the events ---

function script_engine_tick()
end

function script_engine_shutdown()
end

function script_engine_process(p)
  local t = talks[p]
  if t ~= nil and t.wait ~= nil then
    t.wait = t.wait - 1
    if t.wait <= 0 then
      t.wait = nil
      step(p)
    end
  end
end

function script_engine_cancel(p)
  finish(p)
end

function script_engine_cancel_multi(p)
  finish(p)
end

function script_engine_answer(p, option)
  local t = talks[p]
  if t ~= nil and t.menu then
    t.menu = false
    step(p, option)
  end
end

function script_engine_npc_face_player(p, n)
  face(p, n)
end

function script_engine_talknpc(p, name, n)
  local body = people[name]
  if body == nil then
    return false
  end
  start(p, n, body)
  return true
end

function script_engine_oploc1(p, name, x, y)
  local action = locs[name]
  if action == nil then
    return false
  end
  action(p, x, y)
  return true
end

function script_engine_opbound1(p, name, x, y, dir)
  local open = opens[name]
  if open ~= nil then
    changebound(x, y, dir, open)
    playsound(p, "opendoor")
    return true
  end
  local shut = closes[name]
  if shut ~= nil then
    changebound(x, y, dir, shut)
    playsound(p, "closedoor")
    return true
  end
  return false
end

function script_engine_attackplayer(attacker, target)
  return true
end

-- Everything else has no special handling in this world.
local function unhandled()
  return false
end

for _, name in ipairs({
  "opinv", "useinv", "useobj", "usenpc", "useloc", "usebound", "oploc2", "opbound2",
  "takeobj", "dropobj", "wearobj", "spellself", "spellplayer", "spellnpc", "spellinv",
  "spellobj", "spellloc", "attacknpc", "rangenpc", "attackbynpc", "killnpc",
}) do
  _G["script_engine_" .. name] = unhandled
end
